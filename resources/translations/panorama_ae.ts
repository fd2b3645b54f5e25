<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>ملف</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>حفظ البانوراما</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;خروج</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>عرض</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>الحجم الفعلي</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>ملاءمة النافذة</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>تكبير</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>تصغير</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>تعليمات</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>التعليمات عبر الإنترنت</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>الأسئلة الشائعة حول المنتج</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>الاتصال بخدمة العملاء</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>حول</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>ستفقد التغييرات إذا لم تحفظها.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>عدم الحفظ</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>فشل الدمج.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>فشل الضبط الدقيق.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>الصور المحددة ليست بالحجم نفسه بالبكسل، ولذلك لا يمكن دمجها.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>الصور المحددة صغيرة جدًا.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>بعض الصور المحددة غير مدعومة أو تالفة.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>تعذر فتح متصفح ويب. الصفحة موجودة على %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>لم يعد الاقتصاص مناسبًا للبانوراما بعد إعادة المحاذاة، لذا تمت إعادة تعيينه.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>تعذّر وضع %1 من أصل %2 صور: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>تعذّرت قراءة %1: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>تعذّرت الكتابة في مجلد ذاكرة التخزين المؤقت %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>القرص الذي يحتوي على مجلد ذاكرة التخزين المؤقت %1 ممتلئ.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>لم يعد الملف موجودًا</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ليس ملفًا عاديًا</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>تعذّر فتح الملف</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>الصورة كبيرة جدًا</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>الملف تالف أو أن تنسيقه غير مدعوم</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>تعذّر دمج هذه الصور كصورة بانورامية أفقية. يجب أن تتداخل كل صورة مع الصورة التالية، مع تفاصيل كافية في منطقة التداخل لمطابقتهما. إذا لم تكن الصور صفًا واحدًا، فجرّب وضع دمج آخر.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>تعذّر دمج هذه الصور كصورة بانورامية عمودية. يجب أن تتداخل كل صورة مع الصورة التالية، مع تفاصيل كافية في منطقة التداخل لمطابقتهما. إذا لم تكن الصور عمودًا واحدًا، فجرّب وضع دمج آخر.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>تعذّر دمج هذه الصور كصورة بانورامية بزاوية 360°. يجب أن تتداخل كل صورة مع الصورة التالية، والأخيرة مع الأولى، مع تفاصيل كافية في منطقة التداخل لمطابقتهما. إذا لم تكمل الصور دورة كاملة، فجرّب وضع دمج آخر.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>تعذّر دمج هذه الصور كصورة بانورامية من مربعات. يجب أن تتداخل كل صورة مع الصور المجاورة لها، مع تفاصيل كافية في مناطق التداخل لمطابقتها. إذا لم تشكّل الصور شبكة من الصفوف والأعمدة، فجرّب وضع دمج آخر.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>تغيّر %1 منذ دمج البانوراما.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 بكسل) ليس لها حجم البكسل نفسه الذي لـ %4 (%5 × %6 بكسل)؛ لا يمكن دمج صور ذات أحجام مختلفة.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 صغيرة جدًا بحيث لا يمكن دمجها (%2 × %3 بكسل).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>الملف مقطوع قبل نهايته</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>الصورة من نوع لا يمكن قراءته</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>تعذّر دمج %1 مع %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>انقر نقرًا مزدوجًا</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>فتح ملف</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>حفظ الملف</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>تطبيق</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>يجب ألا تقع النقاط الثلاث على خط واحد. انقل مجموعة واحدة من النقاط وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>نقطة التحكم التي نقلتها تقع في منطقة غير صالحة. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>تأكد من أن العلامات في الصورة اليسرى تشير إلى النقاط نفسها التي تشير إليها العلامات المقابلة في الصورة اليمنى.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>بانوراما جديدة</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>حفظ البانوراما</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>التشبع</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>التباين</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>السطوع</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>الحدة</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>درجة حرارة اللون</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>الصبغة</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>استعادة</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>ستفقد التغييرات إذا لم تحفظها.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>حفظ باسم</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>عدم الحفظ</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>موافق</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>مسح نقاط التحكم</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>تم</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>ابدأ بالنقر المزدوج على المنطقة التي تحتاج إلى إعادة المحاذاة.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>محاذاة النقاط</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>ضبط المزج</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>انقر على المسار لإضافة نقاط تحكم المزج.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>لا يمكن أن يتجاوز عدد نقاط التحكم 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>نقطة تحكم غير صالحة.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>عدم الإظهار مرة أخرى</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>تعذر حفظ %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>تنسيق صورة غير مدعوم</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>الملف للقراءة فقط</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>ضبط دقيق</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>قص</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>تطبيق</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>موافق</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>إضافة صور</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>إزالة الصور</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>أفقي</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>عمودي</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>تجانب</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>للبانوراما بزاوية 360 درجة، يجب تحديد 6 صور أو أكثر.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>للبانوراما المتجانبة، يجب تحديد من 4 إلى 16 صورة.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>للبانوراما الأفقية، يجب تحديد صورتين أو أكثر.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>للبانوراما العمودية، يجب تحديد صورتين أو أكثر.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>جهاز الكمبيوتر</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>الدمج كـ:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>حجم الإخراج:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>الحجم الأصلي</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>نصف الحجم</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>أفقي</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>عمودي</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>تجانب</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>المجلد الشخصي</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>للبانوراما الأفقية، يجب تحديد صورتين أو أكثر.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>للبانوراما العمودية، يجب تحديد صورتين أو أكثر.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>للبانوراما بزاوية 360 درجة، يجب تحديد 6 صور أو أكثر.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>للبانوراما المتجانبة، يجب تحديد من 4 إلى 16 صورة.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>تعذر فتح المجلد </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>لا توجد صور</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 صورة</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>اختر المجلد الذي يحتوي على صورك.</translation>
    </message>
</context>
</TS>
