<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Guardar panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Ver</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Tamaño real</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Ajustar a la ventana</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Acercar</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Alejar</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Ayuda en línea</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Preguntas frecuentes del producto</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contactar con atención al cliente</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Si no guarda los cambios, se perderán.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>No guardar</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>No se pudo unir.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>No se pudo realizar el ajuste fino.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Las fotos seleccionadas no tienen el mismo tamaño en píxeles y, por tanto, no se pueden unir.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Las fotos seleccionadas son demasiado pequeñas.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Algunas fotos seleccionadas no son compatibles o están dañadas.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>No se pudo abrir ningún navegador web. La página está en %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Su recorte ya no cabe en el panorama realineado y se ha restablecido.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>No se pudieron colocar %1 de %2 fotos: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>No se puede leer %1: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>No se puede escribir en la carpeta de caché %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>El disco que contiene la carpeta de caché %1 está lleno.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>el archivo ya no existe</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>no es un archivo normal</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>no se puede abrir el archivo</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>la foto es demasiado grande</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>el archivo está dañado o su formato no es compatible</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>No se han podido unir estas fotos en un panorama horizontal. Cada foto debe superponerse con la siguiente, con suficiente detalle en la superposición para hacerlas coincidir. Si las fotos no forman una fila, pruebe otro modo de unión.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>No se han podido unir estas fotos en un panorama vertical. Cada foto debe superponerse con la siguiente, con suficiente detalle en la superposición para hacerlas coincidir. Si las fotos no forman una columna, pruebe otro modo de unión.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>No se han podido unir estas fotos en un panorama de 360°. Cada foto debe superponerse con la siguiente, y la última con la primera, con suficiente detalle en la superposición para hacerlas coincidir. Si las fotos no dan la vuelta completa, pruebe otro modo de unión.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>No se han podido unir estas fotos en un panorama en mosaico. Cada foto debe superponerse con sus vecinas, con suficiente detalle en las superposiciones para hacerlas coincidir. Si las fotos no forman una cuadrícula de filas y columnas, pruebe otro modo de unión.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 ha cambiado desde que se unió el panorama.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 píxeles) no tiene el mismo tamaño en píxeles que %4 (%5 × %6 píxeles); no se pueden unir fotos de distintos tamaños.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 es demasiado pequeña para unirla (%2 × %3 píxeles).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>el archivo está truncado</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>la imagen es de un tipo que no se puede leer</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>No se ha podido unir %1 con %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Doble clic</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Abrir archivo</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Guardar archivo</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>Los 3 puntos no deben estar alineados. Mueva un grupo de puntos e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>El punto de control que ha movido está en una zona no válida. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Asegúrese de que los marcadores de la foto izquierda señalan los mismos puntos que los marcadores correspondientes de la foto derecha.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Nuevo panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Guardar panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Saturación</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Brillo</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Nitidez</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Temperatura</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Matiz</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Si no guarda los cambios, se perderán.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Guardar como</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>No guardar</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>Borrar puntos de control</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Hecho</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Empiece haciendo doble clic en la zona que debe realinearse.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Alinear puntos</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Ajustar fusión</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Haga clic en el trazado para añadir puntos de control de fusión.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>El número de puntos de control no puede ser mayor que 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Punto de control no válido.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>No volver a mostrar</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>No se puede guardar %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Formato de imagen no compatible</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>El archivo es de solo lectura</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Ajuste fino</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Recortar</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>Añadir fotos</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Quitar fotos</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Vertical</translation>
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
        <translation>Para panoramas de 360 grados, debe seleccionar 6 fotos o más.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Para panoramas en mosaico, debe seleccionar de 4 a 16 fotos.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas horizontales, debe seleccionar 2 fotos o más.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas verticales, debe seleccionar 2 fotos o más.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Mi PC</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Unir como:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Tamaño de salida:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Tamaño original</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 del tamaño</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertical</translation>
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
        <translation>Carpeta personal</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas horizontales, debe seleccionar 2 fotos o más.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas verticales, debe seleccionar 2 fotos o más.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Para panoramas de 360 grados, debe seleccionar 6 fotos o más.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Para panoramas en mosaico, debe seleccionar de 4 a 16 fotos.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>No se pudo abrir la carpeta </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Ninguna foto</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 foto(s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Elija la carpeta que contiene sus fotos.</translation>
    </message>
</context>
</TS>
