<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>File</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Save Panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>View</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Fit In</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Online Help</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Product FAQ</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contact Customer Service</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>About</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Your changes will be lost if you don’t save them.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Stitch failed.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Finetune failed.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>The selected photos do not have the same pixel size and therefore cannot be stitched.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>The selected photos are too small.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Some selected photos are not supported or damaged.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>No web browser could be opened. The page is at %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Your crop no longer fits the realigned panorama and has been reset.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 of %2 photos could not be placed: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 cannot be read: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>The cache folder %1 cannot be written.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>The disk that holds the cache folder %1 is full.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>the file no longer exists</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>the file cannot be opened</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>the photo is too large</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>the file is damaged or its format is not supported</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 has changed since the panorama was stitched.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 is too small to be stitched (%2 × %3 pixels).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>the file is cut short</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>the picture is of a kind that cannot be read</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 could not be joined to %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Double click</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>The 3 points must be staggered. Please move one set of points and try again.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>The control point you moved is in the invalid area. Please try again.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>New Panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Save Panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Your changes will be lost if you don’t save them.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Don&apos;t Save</translation>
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
        <translation>Clear Control Points</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Begin by double-click the region that needs to be realigned.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Align Points</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Adjust Blend</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Click on the path to add blending control points.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>The number of control points cannot exceed 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Invalid control point.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Don&apos;t show again</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Unsupported image format</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>The file is read-only</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Fine-tune</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancel</translation>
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
        <translation>Add Photos</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Remove Photos</translation>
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
        <translation>Tile</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>For 360-degree panoramas, you need to select 6 or more photos.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>For tile panoramas, you need to select 4 to 16 photos.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>For horizontal panoramas, you need to select 2 or more photos.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>For vertical panoramas, you need to select 2 or more photos.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>My Computer</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Stitch as:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Output Size:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Original Size</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 Size</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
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
        <translation>Tile</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>For horizontal panoramas, you need to select 2 or more photos.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>For vertical panoramas, you need to select 2 or more photos.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>For 360-degree panoramas, you need to select 6 or more photos.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>For tile panoramas, you need to select 4 to 16 photos.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Failed to open directory </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>No photo</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 Photo(s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Choose the folder that holds your photos.</translation>
    </message>
</context>
</TS>
