<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>About</name>
    <message>
        <source>(C) 2026 Vantiro 開発者</source>
        <translation>(C) 2026 Vantiro developers</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About Vantiro</translation>
    </message>
    <message>
        <source>%1 を開けません。</source>
        <translation>%1 cannot be opened.</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>%1 を読み込めません。メモリが足りません。</source>
        <translation>%1 cannot be read: there is not enough memory.</translation>
    </message>
    <message>
        <source>%1 を開けません。フォルダーの一覧にこのファイルが見つかりません。</source>
        <translation>%1 cannot be opened: the file is not in the listing of its folder.</translation>
    </message>
    <message>
        <source>%1 は %2 のファイルではないため、表示できません。</source>
        <translation>%1 cannot be shown: it is not a %2 file.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source> か </source>
        <translation> or </translation>
    </message>
    <message>
        <source>%1 のあるフォルダーの一覧を読み取れません。</source>
        <translation>The folder of %1 cannot be listed.</translation>
    </message>
    <message>
        <source>%1 が見つかりません。</source>
        <translation>%1 was not found.</translation>
    </message>
    <message>
        <source>%1 を開くアプリケーションを起動できません。</source>
        <translation>No application could be started to open %1.</translation>
    </message>
    <message>
        <source>%1 を起動できません。</source>
        <translation>%1 cannot be started.</translation>
    </message>
    <message>
        <source>%1 に書き込めません</source>
        <translation>%1 cannot be written</translation>
    </message>
    <message>
        <source>設定ファイルが %1 MiB を超えています</source>
        <translation>The settings file is larger than %1 MiB</translation>
    </message>
    <message>
        <source>ファイル「%1」をごみ箱に移せませんでした。ファイルはそのまま残っています。</source>
        <translation>The file &quot;%1&quot; could not be moved to the trash. The file is still where it was.</translation>
    </message>
    <message>
        <source>ファイル「%1」をごみ箱から元に戻せませんでした (%2)。</source>
        <translation>The file &quot;%1&quot; could not be put back from the trash (%2).</translation>
    </message>
    <message>
        <source>%1 を開けません。ファイルがないか、読み取りが許可されていません。</source>
        <translation>%1 cannot be opened: the file does not exist or may not be read.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。ファイルを読み取れませんでした。</source>
        <translation>%1 cannot be read: reading the file failed.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。通常のファイルではありません（フォルダーや FIFO、デバイスなど）。</source>
        <translation>%1 cannot be read: it is not a regular file (a folder, a FIFO, a device or the like).</translation>
    </message>
    <message>
        <source>%1 はファイルが大きすぎて読み込めません。</source>
        <translation>%1 cannot be read: the file is too large.</translation>
    </message>
    <message>
        <source>%1 は画像が大きすぎて読み込めません（%2 × %3）。</source>
        <translation>%1 cannot be read: the picture is too large (%2 × %3).</translation>
    </message>
    <message>
        <source>%1 を読み込めません。JPEG ファイルとして正しくありません</source>
        <translation>%1 cannot be read: it is not a valid JPEG file</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>%1 ビット</source>
        <translation>%1-bit</translation>
    </message>
    <message>
        <source>ロスレス</source>
        <translation>lossless</translation>
    </message>
    <message>
        <source>階層型</source>
        <translation>hierarchical</translation>
    </message>
    <message>
        <source>%1 を読み込めません。この種類の JPEG（%2）には対応していません。</source>
        <translation>%1 cannot be read: this kind of JPEG (%2) is not supported.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。JPEG のスキャンが多すぎて、読み込みに時間がかかりすぎます。</source>
        <translation>%1 cannot be read: the JPEG has too many scans and would take too long to read.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。JPEG ファイルが途中で切れています。</source>
        <translation>%1 cannot be read: the JPEG file is cut short.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。BMP ファイルとして正しくありません。</source>
        <translation>%1 cannot be read: it is not a valid BMP file.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。BMP ファイルが途中で切れています。</source>
        <translation>%1 cannot be read: the BMP file is cut short.</translation>
    </message>
    <message>
        <source>%1 を読み込めません。%2 ファイルとして正しくありません</source>
        <translation>%1 cannot be read: it is not a valid %2 file</translation>
    </message>
    <message>
        <source>%1 を読み込めません。%2 ファイルを読む部品がインストールされていません。</source>
        <translation>%1 cannot be read: the component that reads %2 files is not installed.</translation>
    </message>
    <message>
        <source>%1 のファイルは、設定ファイルの [Option] Formats= に「%2」を加えると表示できます。</source>
        <translation>%1 files are shown once &quot;%2&quot; is added to [Option] Formats= in the settings file.</translation>
    </message>
    <message>
        <source>%1 を有効にして開く</source>
        <translation>Turn on %1 and open</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Formats</name>
    <message>
        <source>JPEG ファイル</source>
        <translation>JPEG files</translation>
    </message>
    <message>
        <source>ビットマップ  ファイル</source>
        <translation>Bitmap files</translation>
    </message>
    <message>
        <source>PNG ファイル</source>
        <translation>PNG files</translation>
    </message>
    <message>
        <source>GIF ファイル</source>
        <translation>GIF files</translation>
    </message>
    <message>
        <source>WebP ファイル</source>
        <translation>WebP files</translation>
    </message>
    <message>
        <source>TIFF ファイル</source>
        <translation>TIFF files</translation>
    </message>
    <message>
        <source>HEIF ファイル</source>
        <translation>HEIF files</translation>
    </message>
    <message>
        <source>AVIF ファイル</source>
        <translation>AVIF files</translation>
    </message>
</context>
<context>
    <name>Help</name>
    <message>
        <source>Vantiro ヘルプ</source>
        <translation>Vantiro Help</translation>
    </message>
    <message>
        <source>ヘルプ ファイル %1 が見つかりません。</source>
        <translation>The help file %1 was not found.</translation>
    </message>
    <message>
        <source>ヘルプ ファイル %1 に項目 %2 がありません。</source>
        <translation>The help file %1 has no entry %2.</translation>
    </message>
</context>
<context>
    <name>Menus</name>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>画像をウィンドウに合わせる(&amp;W)</source>
        <translation>Fit picture to &amp;window</translation>
    </message>
    <message>
        <source>大きい画像だけウィンドウに合わせる(&amp;B)</source>
        <translation>Fit only &amp;big pictures to the window</translation>
    </message>
    <message>
        <source>そのままのサイズで表示(&amp;A)</source>
        <translation>&amp;Actual size</translation>
    </message>
    <message>
        <source>大きい画像だけデスクトップに合わせて表示(&amp;D)</source>
        <translation>Fit only big pictures to the &amp;desktop</translation>
    </message>
    <message>
        <source>設定したソフトで開く(&amp;E)</source>
        <translation>Open with the &amp;external application</translation>
    </message>
    <message>
        <source>フルスクリーン表示(&amp;F)</source>
        <translation>&amp;Full screen</translation>
    </message>
    <message>
        <source>スライドショー(&amp;S)</source>
        <translation>&amp;Slide show</translation>
    </message>
    <message>
        <source>設定(&amp;O)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>設定(&amp;O)...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <source>Vantiro ヘルプ(&amp;C)</source>
        <translation>Vantiro Help &amp;Contents</translation>
    </message>
    <message>
        <source>Vantiroについて(&amp;A)...</source>
        <translation>&amp;About Vantiro...</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>ウィンドウを元のサイズに戻す</source>
        <translation>Restore the window</translation>
    </message>
    <message>
        <source>フルスクリーン表示</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>メニューの非表示(&amp;M)</source>
        <translation>Hide the &amp;menu</translation>
    </message>
    <message>
        <source>メニューの表示(&amp;M)</source>
        <translation>Show the &amp;menu</translation>
    </message>
    <message>
        <source>画像ファイル</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>すべてのファイル</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>拡大(&amp;I)</source>
        <translation>Zoom &amp;in</translation>
    </message>
    <message>
        <source>縮小(&amp;U)</source>
        <translation>Zoom o&amp;ut</translation>
    </message>
    <message>
        <source>拡大・縮小をやめる(&amp;Z)</source>
        <translation>&amp;Zoom back to the fit</translation>
    </message>
    <message>
        <source>右に 90 度回転(&amp;R)</source>
        <translation>Turn &amp;right</translation>
    </message>
    <message>
        <source>左に 90 度回転(&amp;L)</source>
        <translation>Turn &amp;left</translation>
    </message>
    <message>
        <source>ごみ箱に移す(&amp;T)</source>
        <translation>Move to the &amp;trash</translation>
    </message>
    <message>
        <source>ごみ箱から元に戻す(&amp;P)</source>
        <translation>&amp;Put back from the trash</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>実行ファイル (*)</source>
        <translation>Programs (*)</translation>
    </message>
    <message>
        <source>オプションの設定</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>実行ファイル|*</source>
        <translation>Programs|*</translation>
    </message>
    <message>
        <source>外部アプリケーションのパス</source>
        <translation>External application</translation>
    </message>
    <message>
        <source>物理メモリが残り</source>
        <translation>Read ahead until</translation>
    </message>
    <message>
        <source>になるまでファイルを読み込む</source>
        <translation>of physical memory is left</translation>
    </message>
    <message>
        <source>高度な設定</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>表示後、別ファイルを読み込むまでの遅延 （ミリ秒）</source>
        <translation>Wait after a picture is shown before reading ahead (ms)</translation>
    </message>
    <message>
        <source>スライドショーの間隔 （秒）</source>
        <translation>Slide show interval (s)</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>PhotoPanel</name>
    <message>
        <source>%1 バイト</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>180°回転</source>
        <translation>Turned 180°</translation>
    </message>
    <message>
        <source>35mm換算</source>
        <translation>35 mm equivalent</translation>
    </message>
    <message>
        <source>ISO感度</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>、表示で時計回りに%1°</source>
        <translation>, shown turned %1° clockwise</translation>
    </message>
    <message>
        <source>ファイルサイズ</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>フォルダ</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>フラッシュ</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>メーカー</source>
        <translation>Make</translation>
    </message>
    <message>
        <source>レンズ</source>
        <translation>Lens</translation>
    </message>
    <message>
        <source>上下反転</source>
        <translation>Mirrored top to bottom</translation>
    </message>
    <message>
        <source>位置 (GPS)</source>
        <translation>Position (GPS)</translation>
    </message>
    <message>
        <source>反時計回りに90°回転</source>
        <translation>Turned 90° counter-clockwise</translation>
    </message>
    <message>
        <source>向き</source>
        <translation>Orientation</translation>
    </message>
    <message>
        <source>左右反転</source>
        <translation>Mirrored left to right</translation>
    </message>
    <message>
        <source>左右反転、反時計回りに90°回転</source>
        <translation>Mirrored, turned 90° counter-clockwise</translation>
    </message>
    <message>
        <source>左右反転、時計回りに90°回転</source>
        <translation>Mirrored, turned 90° clockwise</translation>
    </message>
    <message>
        <source>撮影日時</source>
        <translation>Date taken</translation>
    </message>
    <message>
        <source>時計回りに90°回転</source>
        <translation>Turned 90° clockwise</translation>
    </message>
    <message>
        <source>更新日時</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>機種</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>焦点距離</source>
        <translation>Focal length</translation>
    </message>
    <message>
        <source>画像サイズ</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>絞り値</source>
        <translation>Aperture</translation>
    </message>
    <message>
        <source>記録なし</source>
        <translation>Not recorded</translation>
    </message>
    <message>
        <source>露出時間</source>
        <translation>Exposure time</translation>
    </message>
</context>
<context>
    <name>TOpenDialogWindow</name>
    <message>
        <source>ホーム</source>
        <translation>Home</translation>
    </message>
</context>
</TS>
