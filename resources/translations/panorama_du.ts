<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Bestand</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Panorama opslaan</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Afsluiten</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Beeld</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Ware grootte</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Passend in venster</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Inzoomen</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Uitzoomen</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Online help</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Veelgestelde vragen over het product</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contact opnemen met de klantenservice</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Uw wijzigingen gaan verloren als u ze niet opslaat.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Opslaan</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Niet opslaan</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Samenvoegen mislukt.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Fijnafstemming mislukt.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>De geselecteerde foto&apos;s hebben niet dezelfde pixelgrootte en kunnen daarom niet worden samengevoegd.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>De geselecteerde foto&apos;s zijn te klein.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Sommige geselecteerde foto&apos;s worden niet ondersteund of zijn beschadigd.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Er kon geen webbrowser worden geopend. De pagina staat op %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Uw uitsnede past niet meer in het opnieuw uitgelijnde panorama en is opnieuw ingesteld.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 van de %2 foto&apos;s konden niet worden geplaatst: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kan niet worden gelezen: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Er kan niet worden geschreven in de cachemap %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>De schijf met de cachemap %1 is vol.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>het bestand bestaat niet meer</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>het is geen gewoon bestand</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>het bestand kan niet worden geopend</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>de foto is te groot</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>het bestand is beschadigd of de indeling wordt niet ondersteund</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Deze foto&apos;s konden niet worden samengevoegd tot een horizontaal panorama. Elke foto moet de volgende overlappen, met genoeg details in de overlap om ze te laten aansluiten. Als de foto&apos;s geen rij vormen, probeer dan een andere samenvoegmodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Deze foto&apos;s konden niet worden samengevoegd tot een verticaal panorama. Elke foto moet de volgende overlappen, met genoeg details in de overlap om ze te laten aansluiten. Als de foto&apos;s geen kolom vormen, probeer dan een andere samenvoegmodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Deze foto&apos;s konden niet worden samengevoegd tot een 360°-panorama. Elke foto moet de volgende overlappen, en de laatste de eerste, met genoeg details in de overlap om ze te laten aansluiten. Als de foto&apos;s niet helemaal rondgaan, probeer dan een andere samenvoegmodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Deze foto&apos;s konden niet worden samengevoegd tot een tegelpanorama. Elke foto moet zijn buren overlappen, met genoeg details in de overlappingen om ze te laten aansluiten. Als de foto&apos;s geen raster van rijen en kolommen vormen, probeer dan een andere samenvoegmodus.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 is gewijzigd sinds het panorama werd samengevoegd.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixels) heeft niet dezelfde pixelgrootte als %4 (%5 × %6 pixels); foto&apos;s van verschillende grootte kunnen niet worden samengevoegd.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 is te klein om samen te voegen (%2 × %3 pixels).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>het bestand is afgekapt</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>de afbeelding is van een soort die niet kan worden gelezen</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 kon niet worden samengevoegd met %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Dubbelklikken</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Bestand openen</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Bestand opslaan</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Toepassen</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>De 3 punten mogen niet op één lijn liggen. Verplaats één set punten en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Het verplaatste controlepunt ligt in het ongeldige gebied. Probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Zorg ervoor dat de markeringen in de linkerfoto naar dezelfde punten wijzen als de bijbehorende markeringen in de rechterfoto.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Nieuw panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Panorama opslaan</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Verzadiging</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Helderheid</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Scherpte</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Kleurtemperatuur</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Herstellen</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Uw wijzigingen gaan verloren als u ze niet opslaat.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Opslaan als</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Niet opslaan</translation>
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
        <translation>Controlepunten wissen</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Gereed</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Dubbelklik eerst op het gebied dat opnieuw moet worden uitgelijnd.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Punten uitlijnen</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Overgang aanpassen</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Klik op het pad om controlepunten voor de overgang toe te voegen.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Er kunnen niet meer dan 30 controlepunten zijn.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Ongeldig controlepunt.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Niet meer weergeven</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Sluiten</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Kan %1 niet opslaan: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Niet-ondersteunde afbeeldingsindeling</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Het bestand is alleen-lezen</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Volgende</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Fijnafstemming</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Bijsnijden</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Toepassen</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuleren</translation>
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
        <translation>Foto&apos;s toevoegen</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Volgende</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Foto&apos;s verwijderen</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Horizontaal</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Verticaal</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Tegels</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Voor 360-gradenpanorama&apos;s moet u 6 of meer foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Voor tegelpanorama&apos;s moet u 4 tot 16 foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Voor horizontale panorama&apos;s moet u 2 of meer foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Voor verticale panorama&apos;s moet u 2 of meer foto&apos;s selecteren.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Deze computer</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Samenvoegen als:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Uitvoergrootte:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Oorspronkelijke grootte</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 grootte</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Volgende</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontaal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Verticaal</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Tegels</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persoonlijke map</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Vernieuwen</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Voor horizontale panorama&apos;s moet u 2 of meer foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Voor verticale panorama&apos;s moet u 2 of meer foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Voor 360-gradenpanorama&apos;s moet u 6 of meer foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Voor tegelpanorama&apos;s moet u 4 tot 16 foto&apos;s selecteren.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Kan map niet openen: </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Geen foto</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 foto(&apos;s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Kies de map met uw foto&apos;s.</translation>
    </message>
</context>
</TS>
