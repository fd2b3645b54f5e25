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
        <translation>Don't Save</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Stitch failed.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Finetune failed.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Double click</translation>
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
        <translation>Don't Save</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Done</translation>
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
</context>
</TS>
