<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>保存全景图</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>视图</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>实际大小</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>适合窗口</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>在线帮助</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>产品常见问题</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>联系客服</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>如果不保存，您的更改将会丢失。</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>不保存</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>拼接失败。</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>微调失败。</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>所选照片的像素尺寸不同，因此无法拼接。</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>所选照片太小。</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>部分所选照片不受支持或已损坏。</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>无法打开网页浏览器。该页面地址为 %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>您的裁剪区域已不适合重新对齐后的全景图，已被重置。</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%2 张照片中有 %1 张无法放置：%3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>无法读取 %1：%2。</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>无法写入缓存文件夹 %1。</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>缓存文件夹 %1 所在的磁盘已满。</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>文件已不存在</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>无法打开文件</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>照片太大</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>文件已损坏或格式不受支持</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>无法将这些照片拼接为水平全景图。每张照片都必须与下一张重叠，且重叠区域要有足够的细节以便匹配。如果这些照片不构成一行，请尝试其他拼接模式。</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>无法将这些照片拼接为垂直全景图。每张照片都必须与下一张重叠，且重叠区域要有足够的细节以便匹配。如果这些照片不构成一列，请尝试其他拼接模式。</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>无法将这些照片拼接为 360° 全景图。每张照片都必须与下一张重叠，最后一张还必须与第一张重叠，且重叠区域要有足够的细节以便匹配。如果这些照片没有环绕一整圈，请尝试其他拼接模式。</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>无法将这些照片拼接为平铺全景图。每张照片都必须与相邻照片重叠，且重叠区域要有足够的细节以便匹配。如果这些照片不构成由行和列组成的网格，请尝试其他拼接模式。</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>自拼接全景图以来，%1 已被更改。</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1（%2 × %3 像素）与 %4（%5 × %6 像素）的像素尺寸不同；尺寸不同的照片无法拼接。</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 太小，无法拼接（%2 × %3 像素）。</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>文件不完整</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>无法读取此类图片</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>无法将 %1 与 %2 拼接。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>双击</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>保存文件</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>3 个点不能在同一直线上。请移动其中一组点后重试。</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>您移动的控制点位于无效区域。请重试。</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>请确保左侧照片中的标记与右侧照片中对应的标记指向相同的位置。</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>新建全景图</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>保存全景图</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>锐度</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>色温</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>色调</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>如果不保存，您的更改将会丢失。</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>不保存</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>清除控制点</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>请先双击需要重新对齐的区域。</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>对齐点</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>调整融合</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>单击路径以添加融合控制点。</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>控制点数量不能超过 30 个。</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>无效的控制点。</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>不再显示</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>无法保存 %1：%2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>不支持的图像格式</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>文件为只读</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>微调</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>裁剪</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>添加照片</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>移除照片</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>水平</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>垂直</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>平铺</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>360 度全景图需要选择 6 张或更多照片。</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>平铺全景图需要选择 4 到 16 张照片。</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>水平全景图需要选择 2 张或更多照片。</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>垂直全景图需要选择 2 张或更多照片。</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>我的电脑</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>拼接方式：</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>输出尺寸：</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>原始尺寸</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 尺寸</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>水平</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>垂直</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>平铺</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>主文件夹</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>水平全景图需要选择 2 张或更多照片。</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>垂直全景图需要选择 2 张或更多照片。</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>360 度全景图需要选择 6 张或更多照片。</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>平铺全景图需要选择 4 到 16 张照片。</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>无法打开文件夹 </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>没有照片</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 张照片</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>请选择存放照片的文件夹。</translation>
    </message>
</context>
</TS>
