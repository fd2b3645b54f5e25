<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Filer</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Gem panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Afslut</translation>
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
        <translation>Tilpas til vindue</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zoom ind</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zoom ud</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hjælp</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Onlinehjælp</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Ofte stillede spørgsmål om produktet</translation>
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
        <translation>Dine ændringer går tabt, hvis du ikke gemmer dem.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Gem</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuller</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Gem ikke</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Sammensætningen mislykkedes.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Finjusteringen mislykkedes.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>De valgte fotos har ikke samme pixelstørrelse og kan derfor ikke sættes sammen.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>De valgte fotos er for små.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Nogle af de valgte fotos understøttes ikke eller er beskadigede.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Der kunne ikke åbnes en webbrowser. Siden findes på %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Din beskæring passer ikke længere til det omjusterede panorama og er blevet nulstillet.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 af %2 fotos kunne ikke placeres: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kan ikke læses: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Der kan ikke skrives til cachemappen %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Disken med cachemappen %1 er fuld.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>filen findes ikke længere</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>det er ikke en almindelig fil</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>filen kan ikke åbnes</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>fotoet er for stort</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>filen er beskadiget, eller dens format understøttes ikke</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Disse fotos kunne ikke sættes sammen til et vandret panorama. Hvert foto skal overlappe det næste, med nok detaljer i overlapningen til at de kan matches. Hvis fotoene ikke danner én række, så prøv en anden sammensætningstilstand.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Disse fotos kunne ikke sættes sammen til et lodret panorama. Hvert foto skal overlappe det næste, med nok detaljer i overlapningen til at de kan matches. Hvis fotoene ikke danner én kolonne, så prøv en anden sammensætningstilstand.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Disse fotos kunne ikke sættes sammen til et 360°-panorama. Hvert foto skal overlappe det næste, og det sidste det første, med nok detaljer i overlapningen til at de kan matches. Hvis fotoene ikke går hele vejen rundt, så prøv en anden sammensætningstilstand.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Disse fotos kunne ikke sættes sammen til et flisepanorama. Hvert foto skal overlappe sine naboer, med nok detaljer i overlapningerne til at de kan matches. Hvis fotoene ikke danner et gitter af rækker og kolonner, så prøv en anden sammensætningstilstand.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 er ændret, siden panoramaet blev sammensat.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixels) har ikke samme pixelstørrelse som %4 (%5 × %6 pixels); fotos af forskellig størrelse kan ikke sættes sammen.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 er for lille til at blive sat sammen (%2 × %3 pixels).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>filen er afkortet</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>billedet er af en slags, der ikke kan læses</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 kunne ikke sættes sammen med %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Dobbeltklik</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Åbn fil</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Gem fil</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Anvend</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuller</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>De 3 punkter må ikke ligge på linje. Flyt et sæt punkter, og prøv igen.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Det kontrolpunkt, du flyttede, ligger i det ugyldige område. Prøv igen.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Sørg for, at markørerne i det venstre foto peger på de samme punkter som de tilsvarende markører i det højre foto.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Nyt panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Gem panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Mætning</translation>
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
        <translation>Skarphed</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Farvetemperatur</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Nuance</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Gendan</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Dine ændringer går tabt, hvis du ikke gemmer dem.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Gem som</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuller</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Gem ikke</translation>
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
        <translation>Ryd kontrolpunkter</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Færdig</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Start med at dobbeltklikke på det område, der skal justeres igen.</translation>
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
        <translation>Klik på stien for at tilføje kontrolpunkter til overgangen.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Der kan højst være 30 kontrolpunkter.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Ugyldigt kontrolpunkt.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Vis ikke igen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Luk</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>%1 kan ikke gemmes: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Billedformatet understøttes ikke</translation>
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
        <translation>Næste</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Finjuster</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beskær</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Anvend</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuller</translation>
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
        <translation>Tilføj fotos</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Næste</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Fjern fotos</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Vandret</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Lodret</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Fliser</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Til 360-graders panoramaer skal du vælge 6 eller flere fotos.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Til flisepanoramaer skal du vælge 4 til 16 fotos.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Til vandrette panoramaer skal du vælge 2 eller flere fotos.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Til lodrette panoramaer skal du vælge 2 eller flere fotos.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Denne computer</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Sæt sammen som:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Outputstørrelse:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Original størrelse</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 størrelse</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Næste</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Vandret</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Lodret</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Fliser</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Hjemmemappe</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Opdater</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Til vandrette panoramaer skal du vælge 2 eller flere fotos.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Til lodrette panoramaer skal du vælge 2 eller flere fotos.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Til 360-graders panoramaer skal du vælge 6 eller flere fotos.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Til flisepanoramaer skal du vælge 4 til 16 fotos.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Mappen kunne ikke åbnes: </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Intet foto</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 foto(s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Vælg den mappe, der indeholder dine fotos.</translation>
    </message>
</context>
</TS>
