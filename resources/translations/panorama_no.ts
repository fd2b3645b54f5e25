<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb_NO">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Fil</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Lagre panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Avslutt</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Vis</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Faktisk størrelse</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Tilpass til vinduet</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zoom inn</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zoom ut</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hjelp</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Nettbasert hjelp</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Vanlige spørsmål om produktet</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Kontakt kundeservice</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Om</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Endringene dine går tapt hvis du ikke lagrer dem.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Lagre</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Ikke lagre</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Sammensettingen mislyktes.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Finjusteringen mislyktes.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>De valgte bildene har ikke samme pikselstørrelse og kan derfor ikke settes sammen.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>De valgte bildene er for små.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Noen av de valgte bildene støttes ikke eller er skadet.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Ingen nettleser kunne åpnes. Siden finnes på %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Beskjæringen passer ikke lenger i det justerte panoramaet og er tilbakestilt.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 av %2 bilder kunne ikke plasseres: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kan ikke leses: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Det kan ikke skrives til hurtigbuffermappen %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Disken med hurtigbuffermappen %1 er full.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>filen finnes ikke lenger</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>det er ikke en vanlig fil</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>filen kan ikke åpnes</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>bildet er for stort</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>filen er skadet, eller formatet støttes ikke</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Disse bildene kunne ikke settes sammen til et horisontalt panorama. Hvert bilde må overlappe det neste, med nok detaljer i overlappingen til at de kan matches. Hvis bildene ikke danner én rad, prøv en annen sammenføyningsmodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Disse bildene kunne ikke settes sammen til et vertikalt panorama. Hvert bilde må overlappe det neste, med nok detaljer i overlappingen til at de kan matches. Hvis bildene ikke danner én kolonne, prøv en annen sammenføyningsmodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Disse bildene kunne ikke settes sammen til et 360°-panorama. Hvert bilde må overlappe det neste, og det siste det første, med nok detaljer i overlappingen til at de kan matches. Hvis bildene ikke går hele veien rundt, prøv en annen sammenføyningsmodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Disse bildene kunne ikke settes sammen til et flisepanorama. Hvert bilde må overlappe naboene sine, med nok detaljer i overlappingene til at de kan matches. Hvis bildene ikke danner et rutenett av rader og kolonner, prøv en annen sammenføyningsmodus.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 er endret siden panoramaet ble satt sammen.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 piksler) har ikke samme pikselstørrelse som %4 (%5 × %6 piksler); bilder av ulik størrelse kan ikke settes sammen.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 er for lite til å settes sammen (%2 × %3 piksler).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>filen er avkortet</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>bildet er av en type som ikke kan leses</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 kunne ikke settes sammen med %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Dobbeltklikk</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Åpne fil</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Lagre fil</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Bruk</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>De 3 punktene kan ikke ligge på linje. Flytt ett sett med punkter, og prøv igjen.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Kontrollpunktet du flyttet, ligger i det ugyldige området. Prøv igjen.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Kontroller at markørene i det venstre bildet peker på de samme punktene som de tilsvarende markørene i det høyre bildet.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Nytt panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Lagre panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Metning</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Lysstyrke</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Skarphet</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Fargetemperatur</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Fargetone</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Tilbakestill</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Endringene dine går tapt hvis du ikke lagrer dem.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Lagre som</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Ikke lagre</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>Fjern kontrollpunkter</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Ferdig</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Begynn med å dobbeltklikke på området som må justeres på nytt.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Juster punkter</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Juster overgang</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Klikk på banen for å legge til kontrollpunkter for overgangen.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Det kan ikke være mer enn 30 kontrollpunkter.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Ugyldig kontrollpunkt.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Ikke vis igjen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Lukk</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Kan ikke lagre %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Bildeformatet støttes ikke</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Filen er skrivebeskyttet</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Neste</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Finjuster</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beskjær</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Bruk</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>Legg til bilder</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Neste</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Fjern bilder</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Vannrett</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Loddrett</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Flis</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>For 360-graders panoramaer må du velge 6 eller flere bilder.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>For flispanoramaer må du velge 4 til 16 bilder.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>For vannrette panoramaer må du velge 2 eller flere bilder.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>For loddrette panoramaer må du velge 2 eller flere bilder.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Denne datamaskinen</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Sett sammen som:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Utdatastørrelse:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Opprinnelig størrelse</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 størrelse</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Neste</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Vannrett</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Loddrett</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Flis</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Hjemmemappe</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Oppdater</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>For vannrette panoramaer må du velge 2 eller flere bilder.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>For loddrette panoramaer må du velge 2 eller flere bilder.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>For 360-graders panoramaer må du velge 6 eller flere bilder.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>For flispanoramaer må du velge 4 til 16 bilder.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Kunne ikke åpne mappen </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Ingen bilder</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 bilde(r)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Velg mappen som inneholder bildene dine.</translation>
    </message>
</context>
</TS>
