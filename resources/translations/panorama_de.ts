<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Panorama speichern</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>In Fenster einpassen</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Online-Hilfe</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Häufige Fragen zum Produkt</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Kundendienst kontaktieren</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Ihre Änderungen gehen verloren, wenn Sie sie nicht speichern.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Nicht speichern</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Zusammenfügen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Feinabstimmung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Die ausgewählten Fotos haben nicht dieselbe Pixelgröße und können daher nicht zusammengefügt werden.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Die ausgewählten Fotos sind zu klein.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Einige ausgewählte Fotos werden nicht unterstützt oder sind beschädigt.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Es konnte kein Webbrowser geöffnet werden. Die Seite finden Sie unter %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Ihr Zuschnitt passt nicht mehr zum neu ausgerichteten Panorama und wurde zurückgesetzt.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 von %2 Fotos konnten nicht eingefügt werden: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>In den Cache-Ordner %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Der Datenträger mit dem Cache-Ordner %1 ist voll.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>die Datei existiert nicht mehr</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine normale Datei</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>die Datei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>das Foto ist zu groß</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>die Datei ist beschädigt oder ihr Format wird nicht unterstützt</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Diese Fotos konnten nicht zu einem horizontalen Panorama zusammengefügt werden. Jedes Foto muss das nächste überlappen, mit genügend Details in der Überlappung, um sie abzugleichen. Wenn die Fotos keine Reihe bilden, versuchen Sie einen anderen Zusammenfügemodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Diese Fotos konnten nicht zu einem vertikalen Panorama zusammengefügt werden. Jedes Foto muss das nächste überlappen, mit genügend Details in der Überlappung, um sie abzugleichen. Wenn die Fotos keine Spalte bilden, versuchen Sie einen anderen Zusammenfügemodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Diese Fotos konnten nicht zu einem 360°-Panorama zusammengefügt werden. Jedes Foto muss das nächste überlappen und das letzte das erste, mit genügend Details in der Überlappung, um sie abzugleichen. Wenn die Fotos nicht ganz herumreichen, versuchen Sie einen anderen Zusammenfügemodus.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Diese Fotos konnten nicht zu einem Kachelpanorama zusammengefügt werden. Jedes Foto muss seine Nachbarn überlappen, mit genügend Details in den Überlappungen, um sie abzugleichen. Wenn die Fotos kein Raster aus Reihen und Spalten bilden, versuchen Sie einen anderen Zusammenfügemodus.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 wurde geändert, seit das Panorama zusammengefügt wurde.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 Pixel) hat nicht dieselbe Pixelgröße wie %4 (%5 × %6 Pixel); Fotos unterschiedlicher Größe können nicht zusammengefügt werden.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 ist zu klein zum Zusammenfügen (%2 × %3 Pixel).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>die Datei ist unvollständig</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>das Bild ist von einer Art, die nicht gelesen werden kann</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 konnte nicht mit %2 zusammengefügt werden.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Doppelklicken</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Datei speichern</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>Die 3 Punkte dürfen nicht auf einer Linie liegen. Verschieben Sie einen Satz Punkte und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Der verschobene Kontrollpunkt liegt im ungültigen Bereich. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Achten Sie darauf, dass die Markierungen im linken Foto auf dieselben Punkte zeigen wie die entsprechenden Markierungen im rechten Foto.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Neues Panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Panorama speichern</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Farbtemperatur</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Ihre Änderungen gehen verloren, wenn Sie sie nicht speichern.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Nicht speichern</translation>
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
        <translation>Kontrollpunkte löschen</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Doppelklicken Sie zuerst auf den Bereich, der neu ausgerichtet werden soll.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Punkte ausrichten</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Übergang anpassen</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Klicken Sie auf den Pfad, um Kontrollpunkte für den Übergang hinzuzufügen.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Es sind höchstens 30 Kontrollpunkte möglich.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Ungültiger Kontrollpunkt.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>%1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Nicht unterstütztes Bildformat</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Die Datei ist schreibgeschützt</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Feinabstimmung</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschneiden</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Abbrechen</translation>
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
        <translation>Fotos hinzufügen</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Fotos entfernen</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Vertikal</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Kacheln</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Für 360-Grad-Panoramen müssen Sie mindestens 6 Fotos auswählen.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Für Kachelpanoramen müssen Sie 4 bis 16 Fotos auswählen.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Für horizontale Panoramen müssen Sie mindestens 2 Fotos auswählen.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Für vertikale Panoramen müssen Sie mindestens 2 Fotos auswählen.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Arbeitsplatz</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Zusammenfügen als:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Ausgabegröße:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 Größe</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertikal</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Kacheln</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlicher Ordner</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Für horizontale Panoramen müssen Sie mindestens 2 Fotos auswählen.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Für vertikale Panoramen müssen Sie mindestens 2 Fotos auswählen.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Für 360-Grad-Panoramen müssen Sie mindestens 6 Fotos auswählen.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Für Kachelpanoramen müssen Sie 4 bis 16 Fotos auswählen.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Ordner konnte nicht geöffnet werden: </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Kein Foto</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 Foto(s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Wählen Sie den Ordner mit Ihren Fotos.</translation>
    </message>
</context>
</TS>
