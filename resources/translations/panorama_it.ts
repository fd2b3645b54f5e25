<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>File</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Salva panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Visualizza</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Dimensioni reali</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Adatta alla finestra</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Ingrandisci</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Riduci</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Guida</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Guida online</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Domande frequenti sul prodotto</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contatta l’assistenza clienti</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Se non le salvi, le modifiche andranno perse.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Salva</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Non salvare</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Unione non riuscita.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Regolazione fine non riuscita.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Le foto selezionate non hanno le stesse dimensioni in pixel e quindi non possono essere unite.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Le foto selezionate sono troppo piccole.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Alcune foto selezionate non sono supportate o sono danneggiate.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Impossibile aprire un browser web. La pagina si trova all’indirizzo %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Il ritaglio non rientra più nel panorama riallineato ed è stato reimpostato.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>Non è stato possibile posizionare %1 foto su %2: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>Impossibile leggere %1: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Impossibile scrivere nella cartella della cache %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Il disco che contiene la cartella della cache %1 è pieno.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>il file non esiste più</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>non è un file normale</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>il file non può essere aperto</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>la foto è troppo grande</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>il file è danneggiato o il suo formato non è supportato</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Non è stato possibile unire queste foto in un panorama orizzontale. Ogni foto deve sovrapporsi alla successiva, con abbastanza dettagli nella sovrapposizione per farle corrispondere. Se le foto non formano una riga, provi un’altra modalità di unione.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Non è stato possibile unire queste foto in un panorama verticale. Ogni foto deve sovrapporsi alla successiva, con abbastanza dettagli nella sovrapposizione per farle corrispondere. Se le foto non formano una colonna, provi un’altra modalità di unione.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Non è stato possibile unire queste foto in un panorama a 360°. Ogni foto deve sovrapporsi alla successiva, e l’ultima alla prima, con abbastanza dettagli nella sovrapposizione per farle corrispondere. Se le foto non fanno il giro completo, provi un’altra modalità di unione.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Non è stato possibile unire queste foto in un panorama a mosaico. Ogni foto deve sovrapporsi alle vicine, con abbastanza dettagli nelle sovrapposizioni per farle corrispondere. Se le foto non formano una griglia di righe e colonne, provi un’altra modalità di unione.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 è stato modificato dopo l&apos;unione del panorama.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixel) non ha la stessa dimensione in pixel di %4 (%5 × %6 pixel); non è possibile unire foto di dimensioni diverse.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 è troppo piccola per essere unita (%2 × %3 pixel).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>il file è troncato</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>l’immagine è di un tipo che non può essere letto</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>Non è stato possibile unire %1 a %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Doppio clic</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Apri file</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Salva file</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Applica</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>I 3 punti non devono essere allineati. Sposta un gruppo di punti e riprova.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Il punto di controllo spostato si trova in un’area non valida. Riprova.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Assicurati che gli indicatori nella foto di sinistra puntino agli stessi punti degli indicatori corrispondenti nella foto di destra.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Nuovo panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Salva panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Saturazione</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contrasto</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Luminosità</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Nitidezza</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Temperatura</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Tinta</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Ripristina</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Se non le salvi, le modifiche andranno perse.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Salva con nome</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Non salvare</translation>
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
        <translation>Cancella punti di controllo</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Inizia facendo doppio clic sull’area da riallineare.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Allinea punti</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Regola fusione</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Fai clic sul tracciato per aggiungere punti di controllo della fusione.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Il numero di punti di controllo non può superare 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Punto di controllo non valido.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Non mostrare più</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Chiudi</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Impossibile salvare %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Formato immagine non supportato</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Il file è di sola lettura</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Avanti</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Regolazione fine</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Ritaglia</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Applica</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annulla</translation>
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
        <translation>Aggiungi foto</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Avanti</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Rimuovi foto</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Orizzontale</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Verticale</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Mosaico</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Per i panorami a 360 gradi devi selezionare almeno 6 foto.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Per i panorami a mosaico devi selezionare da 4 a 16 foto.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Per i panorami orizzontali devi selezionare almeno 2 foto.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Per i panorami verticali devi selezionare almeno 2 foto.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Risorse del computer</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Unisci come:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Dimensioni di uscita:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Dimensioni originali</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>Dimensioni 1/2</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Avanti</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Orizzontale</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Verticale</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Mosaico</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Cartella Inizio</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Per i panorami orizzontali devi selezionare almeno 2 foto.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Per i panorami verticali devi selezionare almeno 2 foto.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Per i panorami a 360 gradi devi selezionare almeno 6 foto.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Per i panorami a mosaico devi selezionare da 4 a 16 foto.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Impossibile aprire la cartella </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Nessuna foto</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 foto</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Scegli la cartella che contiene le tue foto.</translation>
    </message>
</context>
</TS>
