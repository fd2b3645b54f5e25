<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Ficheiro</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Guardar panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Sair</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Ver</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Tamanho real</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Ajustar à janela</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Ampliar</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Reduzir</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Ajuda online</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Perguntas frequentes sobre o produto</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contactar o apoio ao cliente</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>As alterações serão perdidas se não as guardar.</translation>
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
        <translation>Não guardar</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>A união falhou.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>O ajuste fino falhou.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>As fotografias selecionadas não têm o mesmo tamanho em píxeis e, por isso, não podem ser unidas.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>As fotografias selecionadas são demasiado pequenas.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Algumas fotografias selecionadas não são suportadas ou estão danificadas.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Não foi possível abrir um navegador web. A página encontra-se em %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>O seu recorte já não cabe no panorama realinhado e foi reposto.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>Não foi possível posicionar %1 de %2 fotos: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>Não é possível ler %1: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Não é possível escrever na pasta de cache %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>O disco que contém a pasta de cache %1 está cheio.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>o ficheiro já não existe</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>não é um ficheiro normal</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>não é possível abrir o ficheiro</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>a fotografia é demasiado grande</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>o ficheiro está danificado ou o seu formato não é suportado</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Não foi possível unir estas fotos num panorama horizontal. Cada foto deve sobrepor-se à seguinte, com detalhe suficiente na sobreposição para as fazer corresponder. Se as fotos não formam uma fila, experimente outro modo de união.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Não foi possível unir estas fotos num panorama vertical. Cada foto deve sobrepor-se à seguinte, com detalhe suficiente na sobreposição para as fazer corresponder. Se as fotos não formam uma coluna, experimente outro modo de união.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Não foi possível unir estas fotos num panorama de 360°. Cada foto deve sobrepor-se à seguinte, e a última à primeira, com detalhe suficiente na sobreposição para as fazer corresponder. Se as fotos não dão a volta completa, experimente outro modo de união.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Não foi possível unir estas fotos num panorama em mosaico. Cada foto deve sobrepor-se às vizinhas, com detalhe suficiente nas sobreposições para as fazer corresponder. Se as fotos não formam uma grelha de filas e colunas, experimente outro modo de união.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 foi alterado desde a união do panorama.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixels) não tem o mesmo tamanho em pixels que %4 (%5 × %6 pixels); fotos de tamanhos diferentes não podem ser unidas.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 é pequena demais para ser unida (%2 × %3 pixels).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>o ficheiro está truncado</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>a imagem é de um tipo que não pode ser lido</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>Não foi possível unir %1 a %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Duplo clique</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Abrir ficheiro</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Guardar ficheiro</translation>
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
        <translation>Os 3 pontos não podem estar alinhados. Mova um conjunto de pontos e tente novamente.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>O ponto de controlo que moveu está numa área inválida. Tente novamente.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Certifique-se de que os marcadores da fotografia da esquerda apontam para os mesmos pontos que os marcadores correspondentes da fotografia da direita.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Novo panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Guardar panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Saturação</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Brilho</translation>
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
        <translation>Repor</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>As alterações serão perdidas se não as guardar.</translation>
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
        <translation>Não guardar</translation>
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
        <translation>Limpar pontos de controlo</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Comece por fazer duplo clique na zona que tem de ser realinhada.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Alinhar pontos</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Ajustar fusão</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Clique no traçado para adicionar pontos de controlo de fusão.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>O número de pontos de controlo não pode ser superior a 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Ponto de controlo inválido.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Não mostrar novamente</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Não é possível guardar %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Formato de imagem não suportado</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>O ficheiro é só de leitura</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Seguinte</translation>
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
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>Adicionar fotografias</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Seguinte</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Remover fotografias</translation>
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
        <translation>Para panoramas de 360 graus, tem de selecionar 6 ou mais fotografias.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Para panoramas em mosaico, tem de selecionar de 4 a 16 fotografias.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas horizontais, tem de selecionar 2 ou mais fotografias.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas verticais, tem de selecionar 2 ou mais fotografias.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>O meu computador</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Unir como:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Tamanho de saída:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Tamanho original</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 do tamanho</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Seguinte</translation>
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
        <translation>Pasta pessoal</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas horizontais, tem de selecionar 2 ou mais fotografias.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Para panoramas verticais, tem de selecionar 2 ou mais fotografias.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Para panoramas de 360 graus, tem de selecionar 6 ou mais fotografias.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Para panoramas em mosaico, tem de selecionar de 4 a 16 fotografias.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Não foi possível abrir a pasta </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Nenhuma fotografia</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 fotografia(s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Escolha a pasta que contém as suas fotografias.</translation>
    </message>
</context>
</TS>
