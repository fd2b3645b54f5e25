<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Сохранить панораму</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Выход</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Реальный размер</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>По размеру окна</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Справка в Интернете</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Часто задаваемые вопросы</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Связаться со службой поддержки</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Если не сохранить изменения, они будут потеряны.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Не удалось склеить панораму.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Не удалось выполнить точную настройку.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Выбранные фотографии имеют разный размер в пикселях, поэтому их нельзя склеить.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Выбранные фотографии слишком малы.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Некоторые выбранные фотографии не поддерживаются или повреждены.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Не удалось открыть веб-браузер. Страница находится по адресу %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Ваша обрезка больше не помещается в заново выровненную панораму и была сброшена.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>Не удалось разместить %1 из %2 фотографий: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>Не удаётся прочитать %1: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Не удаётся записать в папку кэша %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Диск, на котором находится папка кэша %1, заполнен.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>файл больше не существует</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>файл не удаётся открыть</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>фотография слишком большая</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>файл повреждён или его формат не поддерживается</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Эти фотографии не удалось склеить в горизонтальную панораму. Каждая фотография должна перекрываться со следующей, и в области перекрытия должно быть достаточно деталей для их совмещения. Если фотографии не образуют один ряд, попробуйте другой режим склейки.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Эти фотографии не удалось склеить в вертикальную панораму. Каждая фотография должна перекрываться со следующей, и в области перекрытия должно быть достаточно деталей для их совмещения. Если фотографии не образуют один столбец, попробуйте другой режим склейки.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Эти фотографии не удалось склеить в панораму 360°. Каждая фотография должна перекрываться со следующей, а последняя — с первой, и в области перекрытия должно быть достаточно деталей для их совмещения. Если фотографии не охватывают полный круг, попробуйте другой режим склейки.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Эти фотографии не удалось склеить в мозаичную панораму. Каждая фотография должна перекрываться с соседними, и в областях перекрытия должно быть достаточно деталей для их совмещения. Если фотографии не образуют сетку из рядов и столбцов, попробуйте другой режим склейки.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 изменён после склейки панорамы.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 пикс.) не совпадает по размеру в пикселях с %4 (%5 × %6 пикс.); фотографии разного размера нельзя сшить.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 слишком мала для сшивания (%2 × %3 пикс.).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>файл обрезан</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>изображение такого типа не может быть прочитано</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>Не удалось склеить %1 с %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Дважды щёлкните</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Сохранить файл</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>3 точки не должны лежать на одной прямой. Переместите один набор точек и повторите попытку.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Перемещённая контрольная точка находится в недопустимой области. Повторите попытку.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Убедитесь, что маркеры на левой фотографии указывают на те же точки, что и соответствующие маркеры на правой.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Новая панорама</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Сохранить панораму</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Контраст</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Яркость</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Резкость</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Цветовая температура</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Оттенок</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Если не сохранить изменения, они будут потеряны.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>Удалить контрольные точки</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Для начала дважды щёлкните область, которую нужно выровнять заново.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Выравнивание точек</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Настройка смешивания</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Щёлкните линию шва, чтобы добавить контрольные точки смешивания.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Число контрольных точек не может превышать 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Недопустимая контрольная точка.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Больше не показывать</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Не удаётся сохранить %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Неподдерживаемый формат изображения</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Файл доступен только для чтения</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Точная настройка</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Обрезать</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>Добавить фотографии</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Удалить фотографии</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Горизонтальная</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Вертикальная</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Мозаика</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Для панорамы на 360 градусов выберите не менее 6 фотографий.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Для мозаичной панорамы выберите от 4 до 16 фотографий.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Для горизонтальной панорамы выберите не менее 2 фотографий.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Для вертикальной панорамы выберите не менее 2 фотографий.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Мой компьютер</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Склеить как:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Размер результата:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Исходный размер</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 размера</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Горизонтальная</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Вертикальная</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Мозаика</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Домашняя папка</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Для горизонтальной панорамы выберите не менее 2 фотографий.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Для вертикальной панорамы выберите не менее 2 фотографий.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Для панорамы на 360 градусов выберите не менее 6 фотографий.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Для мозаичной панорамы выберите от 4 до 16 фотографий.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Не удалось открыть папку </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Нет фотографий</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>Фотографий: %1</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Выберите папку с вашими фотографиями.</translation>
    </message>
</context>
</TS>
