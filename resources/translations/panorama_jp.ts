<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>パノラマを保存</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了(&amp;X)</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>実際のサイズ</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>ウィンドウに合わせる</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>オンラインヘルプ</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>製品に関するよくある質問</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>カスタマーサービスに問い合わせる</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>保存しないと、変更内容は失われます。</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>保存しない</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>合成に失敗しました。</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>微調整に失敗しました。</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>選択した写真のピクセルサイズが異なるため、合成できません。</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>選択した写真が小さすぎます。</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>選択した写真の一部は、サポートされていないか破損しています。</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Web ブラウザーを開けませんでした。ページのアドレスは %1 です。</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>トリミング範囲が再調整後のパノラマに収まらなくなったため、リセットされました。</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%2 枚中 %1 枚の写真を配置できませんでした: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 を読み込めません: %2。</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>キャッシュフォルダー %1 に書き込めません。</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>キャッシュフォルダー %1 があるディスクがいっぱいです。</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>ファイルが存在しません</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>ファイルを開けません</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>写真が大きすぎます</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>ファイルが破損しているか、形式がサポートされていません</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>これらの写真を水平パノラマとして結合できませんでした。各写真は次の写真と重なり、重なった部分に照合できるだけの細部が必要です。写真が1列に並んでいない場合は、別の結合モードをお試しください。</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>これらの写真を垂直パノラマとして結合できませんでした。各写真は次の写真と重なり、重なった部分に照合できるだけの細部が必要です。写真が縦1列に並んでいない場合は、別の結合モードをお試しください。</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>これらの写真を 360° パノラマとして結合できませんでした。各写真は次の写真と、最後の写真は最初の写真と重なり、重なった部分に照合できるだけの細部が必要です。写真が一周していない場合は、別の結合モードをお試しください。</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>これらの写真をタイルパノラマとして結合できませんでした。各写真は隣の写真と重なり、重なった部分に照合できるだけの細部が必要です。写真が行と列の格子になっていない場合は、別の結合モードをお試しください。</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>パノラマの合成後に %1 が変更されました。</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1（%2 × %3 ピクセル）は %4（%5 × %6 ピクセル）とピクセルサイズが異なります。サイズの異なる写真はつなぎ合わせられません。</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 は小さすぎてつなぎ合わせられません（%2 × %3 ピクセル）。</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>ファイルが途中で切れています</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>読み込めない種類の画像です</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 を %2 とつなぎ合わせられませんでした。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>ダブルクリック</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>ファイルを開く</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>ファイルを保存</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>3 つの点を一直線上に置くことはできません。いずれかの点の組を移動してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>移動したコントロールポイントが無効な領域にあります。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>左の写真のマーカーが、右の写真の対応するマーカーと同じ位置を指していることを確認してください。</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>新しいパノラマ</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>パノラマを保存</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>彩度</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>コントラスト</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>明るさ</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>シャープネス</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>色温度</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>色かぶり補正</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>保存しないと、変更内容は失われます。</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>保存しない</translation>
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
        <translation>コントロールポイントをクリア</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>まず、位置を合わせ直す領域をダブルクリックしてください。</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>点の位置合わせ</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>ブレンドの調整</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>パスをクリックして、ブレンドのコントロールポイントを追加します。</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>コントロールポイントは 30 個までです。</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>無効なコントロールポイントです。</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>今後表示しない</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>%1 を保存できません: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>サポートされていない画像形式です</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>ファイルは読み取り専用です</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>微調整</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>切り抜き</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>キャンセル</translation>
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
        <translation>写真を追加</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>写真を削除</translation>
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
        <translation>タイル</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>360 度パノラマには、6 枚以上の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>タイルパノラマには、4 ～ 16 枚の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>水平パノラマには、2 枚以上の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>垂直パノラマには、2 枚以上の写真を選択する必要があります。</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>マイコンピュータ</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>合成の種類:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>出力サイズ:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>元のサイズ</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 サイズ</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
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
        <translation>タイル</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>ホームフォルダー</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>最新の情報に更新</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>水平パノラマには、2 枚以上の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>垂直パノラマには、2 枚以上の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>360 度パノラマには、6 枚以上の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>タイルパノラマには、4 ～ 16 枚の写真を選択する必要があります。</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>フォルダーを開けませんでした: </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>写真がありません</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 枚の写真</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>写真が保存されているフォルダーを選択してください。</translation>
    </message>
</context>
</TS>
