<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Dosya</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Panoramayı Kaydet</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Çı&amp;kış</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Görünüm</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Gerçek Boyut</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Pencereye Sığdır</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Yakınlaştır</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Uzaklaştır</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Çevrimiçi Yardım</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Ürün SSS</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Müşteri Hizmetlerine Başvurun</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Değişikliklerinizi kaydetmezseniz kaybolacaklar.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Kaydet</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Kaydetme</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Birleştirme başarısız oldu.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>İnce ayar başarısız oldu.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Seçilen fotoğrafların piksel boyutları aynı olmadığı için birleştirilemezler.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Seçilen fotoğraflar çok küçük.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Seçilen fotoğraflardan bazıları desteklenmiyor veya hasarlı.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Web tarayıcısı açılamadı. Sayfanın adresi: %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Kırpma alanınız yeniden hizalanan panoramaya artık sığmıyor ve sıfırlandı.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%2 fotoğraftan %1 tanesi yerleştirilemedi: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 okunamıyor: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>%1 önbellek klasörüne yazılamıyor.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>%1 önbellek klasörünü içeren disk dolu.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>dosya artık mevcut değil</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>normal bir dosya değil</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>dosya açılamıyor</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>fotoğraf çok büyük</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>dosya hasarlı veya biçimi desteklenmiyor</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Bu fotoğraflar yatay panorama olarak birleştirilemedi. Her fotoğraf bir sonrakiyle örtüşmeli ve örtüşen kısımda eşleştirmeye yetecek kadar ayrıntı olmalıdır. Fotoğraflar tek bir sıra oluşturmuyorsa başka bir birleştirme modu deneyin.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Bu fotoğraflar dikey panorama olarak birleştirilemedi. Her fotoğraf bir sonrakiyle örtüşmeli ve örtüşen kısımda eşleştirmeye yetecek kadar ayrıntı olmalıdır. Fotoğraflar tek bir sütun oluşturmuyorsa başka bir birleştirme modu deneyin.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Bu fotoğraflar 360° panorama olarak birleştirilemedi. Her fotoğraf bir sonrakiyle, sonuncusu da ilkiyle örtüşmeli ve örtüşen kısımda eşleştirmeye yetecek kadar ayrıntı olmalıdır. Fotoğraflar tam bir tur oluşturmuyorsa başka bir birleştirme modu deneyin.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Bu fotoğraflar döşeme panorama olarak birleştirilemedi. Her fotoğraf komşularıyla örtüşmeli ve örtüşen kısımlarda eşleştirmeye yetecek kadar ayrıntı olmalıdır. Fotoğraflar satır ve sütunlardan oluşan bir ızgara oluşturmuyorsa başka bir birleştirme modu deneyin.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1, panorama birleştirildikten sonra değiştirildi.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 piksel), %4 (%5 × %6 piksel) ile aynı piksel boyutuna sahip değil; farklı boyutlardaki fotoğraflar birleştirilemez.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 birleştirmek için çok küçük (%2 × %3 piksel).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>dosya kesik</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>resim okunamayan bir türde</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1, %2 ile birleştirilemedi.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Çift tıklayın</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Dosya Aç</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Dosyayı Kaydet</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Uygula</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>3 nokta aynı doğru üzerinde olmamalıdır. Nokta gruplarından birini taşıyıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Taşıdığınız kontrol noktası geçersiz alanda. Lütfen yeniden deneyin.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Soldaki fotoğraftaki işaretçilerin, sağdaki fotoğraftaki karşılık gelen işaretçilerle aynı noktaları gösterdiğinden emin olun.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Yeni Panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Panoramayı Kaydet</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Doygunluk</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Karşıtlık</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Parlaklık</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Keskinlik</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Renk Sıcaklığı</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Renk Tonu</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Sıfırla</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Değişikliklerinizi kaydetmezseniz kaybolacaklar.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Farklı Kaydet</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Kaydetme</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>Tamam</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>Kontrol Noktalarını Temizle</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Bitti</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Yeniden hizalanması gereken bölgeye çift tıklayarak başlayın.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Noktaları Hizala</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Geçişi Ayarla</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Geçiş kontrol noktası eklemek için yola tıklayın.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Kontrol noktası sayısı 30&apos;u geçemez.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Geçersiz kontrol noktası.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Bir daha gösterme</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Kapat</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>%1 kaydedilemiyor: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Desteklenmeyen görüntü biçimi</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Dosya salt okunur</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>İleri</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>İnce Ayar</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Kırp</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Uygula</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>Tamam</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>Fotoğraf Ekle</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>İleri</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Fotoğrafları Kaldır</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Yatay</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Dikey</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Döşeme</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>360 derecelik panoramalar için 6 veya daha fazla fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Döşeme panoramalar için 4 ile 16 arasında fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Yatay panoramalar için 2 veya daha fazla fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Dikey panoramalar için 2 veya daha fazla fotoğraf seçmeniz gerekir.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Bilgisayarım</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Birleştirme türü:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Çıktı Boyutu:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Özgün Boyut</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 Boyut</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>İleri</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Yatay</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Dikey</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Döşeme</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Ev Klasörü</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Yenile</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Yatay panoramalar için 2 veya daha fazla fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Dikey panoramalar için 2 veya daha fazla fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>360 derecelik panoramalar için 6 veya daha fazla fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Döşeme panoramalar için 4 ile 16 arasında fotoğraf seçmeniz gerekir.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Klasör açılamadı: </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Fotoğraf yok</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 Fotoğraf</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Fotoğraflarınızın bulunduğu klasörü seçin.</translation>
    </message>
</context>
</TS>
