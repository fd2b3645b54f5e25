<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Arkiv</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Spara panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Avsluta</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Visa</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Verklig storlek</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Anpassa till fönstret</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zooma in</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zooma ut</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hjälp</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Onlinehjälp</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Vanliga frågor om produkten</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Kontakta kundtjänst</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Om</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Dina ändringar går förlorade om du inte sparar dem.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Spara</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Spara inte</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Sammanfogningen misslyckades.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Finjusteringen misslyckades.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>De valda fotona har inte samma storlek i pixlar och kan därför inte sättas ihop.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>De valda fotona är för små.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Vissa av de valda fotona stöds inte eller är skadade.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Ingen webbläsare kunde öppnas. Sidan finns på %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Din beskärning passar inte längre i det justerade panoramat och har återställts.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 av %2 foton kunde inte placeras: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kan inte läsas: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Det går inte att skriva till cachemappen %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Disken med cachemappen %1 är full.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>filen finns inte längre</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>det är inte en vanlig fil</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>filen kan inte öppnas</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>fotot är för stort</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>filen är skadad eller så stöds inte dess format</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>De här fotona kunde inte fogas samman till ett horisontellt panorama. Varje foto måste överlappa nästa, med tillräckligt med detaljer i överlappningen för att de ska kunna matchas. Om fotona inte bildar en rad, prova ett annat sammanfogningsläge.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>De här fotona kunde inte fogas samman till ett vertikalt panorama. Varje foto måste överlappa nästa, med tillräckligt med detaljer i överlappningen för att de ska kunna matchas. Om fotona inte bildar en kolumn, prova ett annat sammanfogningsläge.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>De här fotona kunde inte fogas samman till ett 360°-panorama. Varje foto måste överlappa nästa, och det sista det första, med tillräckligt med detaljer i överlappningen för att de ska kunna matchas. Om fotona inte går hela varvet runt, prova ett annat sammanfogningsläge.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>De här fotona kunde inte fogas samman till ett rutpanorama. Varje foto måste överlappa sina grannar, med tillräckligt med detaljer i överlappningarna för att de ska kunna matchas. Om fotona inte bildar ett rutnät av rader och kolumner, prova ett annat sammanfogningsläge.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 har ändrats sedan panoramat sammanfogades.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixlar) har inte samma pixelstorlek som %4 (%5 × %6 pixlar); foton av olika storlek kan inte sättas ihop.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 är för liten för att sättas ihop (%2 × %3 pixlar).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>filen är avkortad</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>bilden är av ett slag som inte kan läsas</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 kunde inte fogas samman med %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Dubbelklicka</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Öppna fil</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Spara fil</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Verkställ</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>De 3 punkterna får inte ligga på en linje. Flytta en uppsättning punkter och försök igen.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Kontrollpunkten du flyttade ligger i det ogiltiga området. Försök igen.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Se till att markörerna i det vänstra fotot pekar på samma punkter som motsvarande markörer i det högra fotot.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Ny panoramabild</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Spara panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Mättnad</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Ljusstyrka</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Skärpa</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Färgtemperatur</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Färgton</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Återställ</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Dina ändringar går förlorade om du inte sparar dem.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Spara som</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Spara inte</translation>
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
        <translation>Rensa kontrollpunkter</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Klar</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Börja med att dubbelklicka på området som ska justeras om.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Justera punkter</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Justera övergång</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Klicka på banan för att lägga till kontrollpunkter för övergången.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Antalet kontrollpunkter får inte överstiga 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Ogiltig kontrollpunkt.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Visa inte igen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Stäng</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Det går inte att spara %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Bildformatet stöds inte</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Filen är skrivskyddad</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Nästa</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Finjustera</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beskär</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Verkställ</translation>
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
        <translation>Lägg till foton</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Nästa</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Ta bort foton</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Vågrätt</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Lodrätt</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Rutnät</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>För 360-gradersbilder måste du välja 6 eller fler foton.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>För rutnätspanoramabilder måste du välja 4 till 16 foton.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>För vågräta panoramabilder måste du välja 2 eller fler foton.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>För lodräta panoramabilder måste du välja 2 eller fler foton.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Den här datorn</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Sätt ihop som:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Utdatastorlek:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Originalstorlek</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 storlek</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nästa</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Vågrätt</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Lodrätt</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Rutnät</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Hemmapp</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Uppdatera</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>För vågräta panoramabilder måste du välja 2 eller fler foton.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>För lodräta panoramabilder måste du välja 2 eller fler foton.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>För 360-gradersbilder måste du välja 6 eller fler foton.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>För rutnätspanoramabilder måste du välja 4 till 16 foton.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Det gick inte att öppna mappen </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Inget foto</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 foto(n)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Välj mappen som innehåller dina foton.</translation>
    </message>
</context>
</TS>
