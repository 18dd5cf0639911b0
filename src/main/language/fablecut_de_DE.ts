<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>AboutDialog</source>
            <translation>Über</translation>
        </message>
        <message>
            <source>Warning: This program is protected by copyright law and international treaties. Unauthorized reproduction or distribution of it, or of any portion of it, may result in severe civil and criminal penalties.</source>
            <translation>Warnung: Dieses Programm ist durch Urheberrecht und internationale Verträge geschützt. Unerlaubte Vervielfältigung oder Verbreitung des Programms oder von Teilen davon kann zivil- und strafrechtlich verfolgt werden.</translation>
        </message>
        <message>
            <source>Version:</source>
            <translation>Version:</translation>
        </message>
    </context>
    <context>
        <name>CProductUpdate</name>
        <message>
            <source>The update check failed: %1</source>
            <translation>Die Suche nach Aktualisierungen ist fehlgeschlagen: %1</translation>
        </message>
        <message>
            <source>The update check failed: the update service gave no version.</source>
            <translation>Die Suche nach Aktualisierungen ist fehlgeschlagen: Der Dienst nannte keine Version.</translation>
        </message>
        <message>
            <source>Version %1 is available; this is version %2.</source>
            <translation>Version %1 ist verfügbar; installiert ist Version %2.</translation>
        </message>
        <message>
            <source>This is the newest version (%1).</source>
            <translation>Dies ist die neueste Version (%1).</translation>
        </message>
        <message>
            <source>No update service is configured for this program.</source>
            <translation>Für dieses Programm ist kein Aktualisierungsdienst eingerichtet.</translation>
        </message>
        <message>
            <source>the update address is not valid.</source>
            <translation>Die Aktualisierungsadresse ist ungültig.</translation>
        </message>
        <message>
            <source>Checking for updates...</source>
            <translation>Suche nach Aktualisierungen...</translation>
        </message>
    </context>
    <context>
        <name>FMDMediaTreeModel</name>
        <message>
            <source>Name</source>
            <comment>名称</comment>
            <translation>Name</translation>
        </message>
        <message>
            <source>Duration</source>
            <comment>持续时间</comment>
            <translation>Dauer</translation>
        </message>
        <message>
            <source>Size</source>
            <comment>大小</comment>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Date</source>
            <comment>日期</comment>
            <translation>Datum</translation>
        </message>
        <message>
            <source>Type</source>
            <comment>类型</comment>
            <translation>Typ</translation>
        </message>
        <message>
            <source>Name: </source>
            <comment>名称：</comment>
            <translation>Name: </translation>
        </message>
        <message>
            <source>Type: </source>
            <comment>类型：</comment>
            <translation>Typ: </translation>
        </message>
        <message>
            <source>Size: </source>
            <comment>大小：</comment>
            <translation>Größe: </translation>
        </message>
        <message>
            <source>Duration: </source>
            <comment>时长：</comment>
            <translation>Dauer: </translation>
        </message>
        <message>
            <source>Date: </source>
            <comment>日期：</comment>
            <translation>Datum: </translation>
        </message>
        <message>
            <source>The file no longer exists: %1</source>
            <translation>Die Datei existiert nicht mehr: %1</translation>
        </message>
    </context>
    <context>
        <name>FMDMediaTreeView</name>
        <message>
            <source>&amp;Play</source>
            <comment>播放</comment>
            <translation>&amp;Wiedergeben</translation>
        </message>
        <message>
            <source>&amp;Find Target</source>
            <comment>打开所在文件夹</comment>
            <translation>Im &amp;Ordner zeigen</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <comment>删除</comment>
            <translation>&amp;Löschen</translation>
        </message>
        <message>
            <source>&amp;Rename</source>
            <comment>重命名</comment>
            <translation>&amp;Umbenennen</translation>
        </message>
        <message>
            <source>Select &amp;All</source>
            <comment>全选</comment>
            <translation>&amp;Alle auswählen</translation>
        </message>
        <message>
            <source>Move &amp;Up</source>
            <comment>上移</comment>
            <translation>Nach o&amp;ben</translation>
        </message>
        <message>
            <source>Move Do&amp;wn</source>
            <comment>下移</comment>
            <translation>Nach u&amp;nten</translation>
        </message>
    </context>
    <context>
        <name>Fablecut::MainWindow</name>
        <message>
            <source>The program ended while these conversions were running; their files were not finished:

%1

Add them to the tasks again to make them.</source>
            <translation>Das Programm endete, während diese Umwandlungen liefen; ihre Dateien wurden nicht fertig:

%1

Fügen Sie sie erneut zu den Aufgaben hinzu, um sie zu erstellen.</translation>
        </message>
        <message>
            <source>The platform services could not be created (%1).</source>
            <translation>Die Plattformdienste konnten nicht angelegt werden (%1).</translation>
        </message>
        <message>
            <source>The media libraries could not be loaded: %1</source>
            <translation>Die Medienbibliotheken konnten nicht geladen werden: %1</translation>
        </message>
        <message>
            <source>Init Vantrel falsed.</source>
            <translation>Die Plattformdienste ließen sich nicht starten.</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <comment>文件</comment>
            <translation>&amp;Datei</translation>
        </message>
        <message>
            <source>&amp;Tools</source>
            <comment>工具</comment>
            <translation>E&amp;xtras</translation>
        </message>
        <message>
            <source>&amp;Language</source>
            <comment>语言</comment>
            <translation>&amp;Sprache</translation>
        </message>
        <message>
            <source>&amp;Import Media Files</source>
            <comment>导入媒体文件</comment>
            <translation>Mediendateien &amp;importieren</translation>
        </message>
        <message>
            <source>Import a Media &amp;Floder</source>
            <comment>导入媒体文件夹</comment>
            <translation>Medien&amp;ordner importieren</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <comment>退出</comment>
            <translation>&amp;Beenden</translation>
        </message>
        <message>
            <source>&amp;Keyboard Shortcuts</source>
            <comment>键盘快捷键</comment>
            <translation>&amp;Tastenkürzel</translation>
        </message>
        <message>
            <source>&amp;Update</source>
            <comment>升级</comment>
            <translation>Ak&amp;tualisieren</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>The media library is busy loading or saving. Please import the library list again in a moment.</source>
            <translation>Die Mediathek wird gerade geladen oder gespeichert. Bitte importieren Sie die Liste gleich noch einmal.</translation>
        </message>
        <message>
            <source>The media library is busy loading or saving. Please export it again in a moment.</source>
            <translation>Die Mediathek wird gerade geladen oder gespeichert. Bitte exportieren Sie sie gleich noch einmal.</translation>
        </message>
        <message>
            <source>The media library could not be written to "%1".</source>
            <translation>Die Mediathek konnte nicht nach "%1" geschrieben werden.</translation>
        </message>
        <message>
            <source>The following %1 meida sources  load failed:%2</source>
            <translation>Die folgenden %1 Medienquellen konnten nicht geladen werden:%2</translation>
        </message>
        <message>
            <source>Camcorder is connected. Are you ready to launch wizard now?

If you do not want to launch wizard when camcorder is connected,please open Preferences dialog and select "Others", uncheck the "Launch wizard when camcorder is connected" checkbox.</source>
            <translation>Ein Camcorder ist angeschlossen. Möchten Sie den Assistenten jetzt starten?

Wenn der Assistent beim Anschließen eines Camcorders nicht starten soll, öffnen Sie die Einstellungen, wählen "Sonstiges" und entfernen das Häkchen bei "Assistent starten, wenn ein Camcorder angeschlossen wird".</translation>
        </message>
        <message>
            <source>The camcorder is disconnected!</source>
            <translation>Der Camcorder wurde getrennt!</translation>
        </message>
        <message>
            <source>Some output tasks are still running, are you sure you want to quit?</source>
            <translation>Es gibt noch Ausgabeaufgaben. Möchten Sie das Programm wirklich beenden?</translation>
        </message>
        <message>
            <source>The media library in &quot;%1&quot; is already open in another window of the program. Use that window, or close it and start the program again.</source>
            <translation>Die Medienbibliothek in „%1“ ist bereits in einem anderen Fenster des Programms geöffnet. Verwenden Sie dieses Fenster, oder schließen Sie es und starten Sie das Programm erneut.</translation>
        </message>
        <message numerus="yes">
            <source>The timeline holds %n clip(s) with their edits. The timeline is not kept when the program ends. Are you sure you want to quit?</source>
            <translation>
                <numerusform>Die Zeitleiste enthält %n Clip mit seinen Bearbeitungen. Die Zeitleiste wird beim Beenden des Programms nicht gespeichert. Möchten Sie das Programm wirklich beenden?</numerusform>
                <numerusform>Die Zeitleiste enthält %n Clips mit ihren Bearbeitungen. Die Zeitleiste wird beim Beenden des Programms nicht gespeichert. Möchten Sie das Programm wirklich beenden?</numerusform>
            </translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <comment>帮助</comment>
            <translation>&amp;Hilfe</translation>
        </message>
        <message>
            <source>&amp;Preference</source>
            <comment>首选项</comment>
            <translation>&amp;Einstellungen</translation>
        </message>
        <message>
            <source>&amp;About</source>
            <comment>关于</comment>
            <translation>Ü&amp;ber</translation>
        </message>
        <message>
            <source>The media library in "%1" cannot be locked: "%2" is not a file the program can use. The program goes on, but do not start it a second time on this library while this window is open.</source>
            <translation>Die Medienbibliothek in „%1“ kann nicht gesperrt werden: „%2“ ist keine Datei, die das Programm verwenden kann. Das Programm läuft weiter, aber starten Sie es nicht ein zweites Mal für diese Bibliothek, solange dieses Fenster geöffnet ist.</translation>
        </message>
        <message>
            <source>The media library in "%1" is locked, but "%2" is not a file the program can use for its lock. Remove or rename it: on a network drive a second start could open this library too.</source>
            <translation>Die Medienbibliothek in „%1“ ist gesperrt, aber „%2“ ist keine Datei, die das Programm für seine Sperre verwenden kann. Entfernen oder benennen Sie es um: Auf einem Netzlaufwerk könnte ein zweiter Start diese Bibliothek sonst ebenfalls öffnen.</translation>
        </message>
        <message>
            <source>The media library in "%1" cannot be opened: %2.</source>
            <translation>Die Medienbibliothek in „%1“ kann nicht geöffnet werden: %2.</translation>
        </message>
        <message numerus="yes">
            <source>Some output tasks are still running, and the timeline holds %n clip(s) with their edits. The timeline is not kept when the program ends. Are you sure you want to quit?</source>
            <translation>
                <numerusform>Es laufen noch Ausgabeaufgaben, und die Zeitleiste enthält %n Clip mit seinen Bearbeitungen. Die Zeitleiste wird beim Beenden des Programms nicht gespeichert. Möchten Sie das Programm wirklich beenden?</numerusform>
                <numerusform>Es laufen noch Ausgabeaufgaben, und die Zeitleiste enthält %n Clips mit ihren Bearbeitungen. Die Zeitleiste wird beim Beenden des Programms nicht gespeichert. Möchten Sie das Programm wirklich beenden?</numerusform>
            </translation>
        </message>
        <message>
            <source>it could not be written</source>
            <translation>sie konnte nicht geschrieben werden</translation>
        </message>
        <message>
            <source>The media library cannot be saved in &quot;%1&quot;: %2. What you import is shown until the program ends, but it is not kept for the next start.</source>
            <translation>Die Mediathek kann nicht in &quot;%1&quot; gespeichert werden: %2. Was Sie importieren, wird angezeigt, bis das Programm endet, aber für den nächsten Start nicht aufbewahrt.</translation>
        </message>
        <message>
            <source>Your settings could not be saved: %1. The settings saved before are kept.</source>
            <translation>Ihre Einstellungen konnten nicht gespeichert werden: %1. Die zuvor gespeicherten Einstellungen bleiben erhalten.</translation>
        </message>
        <message>
            <source>The media library &quot;%1&quot; could not be read: %2. The library starts empty.</source>
            <translation>Die Mediathek &quot;%1&quot; konnte nicht gelesen werden: %2. Die Mediathek beginnt leer.</translation>
        </message>
        <message>
            <source>The settings file &quot;%1&quot; was empty.</source>
            <translation>Die Einstellungsdatei &quot;%1&quot; war leer.</translation>
        </message>
        <message>
            <source>The settings file &quot;%1&quot; could not be read; it was kept as &quot;%2&quot;.</source>
            <translation>Die Einstellungsdatei &quot;%1&quot; konnte nicht gelesen werden; sie wurde als &quot;%2&quot; aufbewahrt.</translation>
        </message>
        <message>
            <source>The settings file &quot;%1&quot; could not be read.</source>
            <translation>Die Einstellungsdatei &quot;%1&quot; konnte nicht gelesen werden.</translation>
        </message>
        <message>
            <source>The default settings are used.</source>
            <translation>Es werden die Standardeinstellungen verwendet.</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Import/Edit</source>
            <comment>导入/编辑</comment>
            <translation>Importieren/Bearbeiten</translation>
        </message>
        <message>
            <source>Output</source>
            <comment>输出</comment>
            <translation>Ausgabe</translation>
        </message>
    </context>
    <context>
        <name>ProfileNodeManager</name>
        <message>
            <source>All Rearch Results</source>
            <translation>Alle Suchergebnisse</translation>
        </message>
        <message>
            <source>Failed to Save Config File.</source>
            <translation>Die Konfigurationsdatei konnte nicht gespeichert werden.</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>The program met an unknown error.</source>
            <translation>Im Programm ist ein unbekannter Fehler aufgetreten.</translation>
        </message>
        <message>
            <source>Do not show this message again.</source>
            <translation>Diese Meldung nicht mehr anzeigen.</translation>
        </message>
        <message>
            <source>GB</source>
            <translation>GB</translation>
        </message>
        <message>
            <source>MB</source>
            <translation>MB</translation>
        </message>
        <message>
            <source>KB</source>
            <translation>KB</translation>
        </message>
        <message>
            <source>B</source>
            <translation>B</translation>
        </message>
        <message>
            <source>Start :  </source>
            <translation>Anfang :  </translation>
        </message>
        <message>
            <source>End :  </source>
            <translation>Ende :  </translation>
        </message>
        <message>
            <source>Duration :  </source>
            <translation>Dauer :  </translation>
        </message>
        <message>
            <source>Resize start</source>
            <translation>Anfang verschieben</translation>
        </message>
        <message>
            <source>Resize end</source>
            <translation>Ende verschieben</translation>
        </message>
        <message>
            <source>The file no longer exists: %1</source>
            <translation>Die Datei existiert nicht mehr: %1</translation>
        </message>
        <message>
            <source>Missing: %1</source>
            <translation>Fehlt: %1</translation>
        </message>
    </context>
    <context>
        <name>VBaseTitleBar</name>
        <message>
            <source>Minimize</source>
            <extracomment>最小化按钮</extracomment>
            <translation>Minimieren</translation>
        </message>
        <message>
            <source>Close</source>
            <extracomment>关闭按钮</extracomment>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Maximize</source>
            <extracomment>最大化按钮</extracomment>
            <translation>Maximieren</translation>
        </message>
        <message>
            <source>Restore</source>
            <extracomment>还原按钮</extracomment>
            <translation>Wiederherstellen</translation>
        </message>
        <message>
            <source>Help</source>
            <extracomment>帮助按钮</extracomment>
            <translation>Hilfe</translation>
        </message>
        <message>
            <source>Preference</source>
            <extracomment>设置按钮</extracomment>
            <translation>Einstellungen</translation>
        </message>
    </context>
    <context>
        <name>VCamcorderDialog</name>
        <message>
            <source>No camcorder is connected</source>
            <translation>Es ist kein Camcorder angeschlossen</translation>
        </message>
        <message>
            <source>Camcorder</source>
            <translation>Camcorder</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>Zurück</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>Weiter</translation>
        </message>
        <message>
            <source>Start</source>
            <translation>Starten</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>VCamcorderDialog</source>
            <translation>Camcorder</translation>
        </message>
        <message>
            <source>Please select a camcorder first.</source>
            <translation>Bitte wählen Sie zuerst einen Camcorder.</translation>
        </message>
        <message>
            <source>This camcorder does not contain any video file,
please select another camcorder.</source>
            <translation>Dieser Camcorder enthält keine Videodatei,
bitte wählen Sie einen anderen Camcorder.</translation>
        </message>
        <message>
            <source>The camcorder is disconnected!</source>
            <translation>Der Camcorder wurde getrennt!</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceAccelerate</name>
        <message>
            <source>GPU Encode acceleration</source>
            <translation>GPU-Beschleunigung beim Kodieren</translation>
        </message>
        <message>
            <source>Enable NVIDIA CUDA acceleration</source>
            <translation>NVIDIA-CUDA-Beschleunigung verwenden</translation>
        </message>
        <message>
            <source>Learn More...</source>
            <translation>Mehr erfahren...</translation>
        </message>
        <message>
            <source>Enable AMD APP acceleration</source>
            <translation>AMD-APP-Beschleunigung verwenden</translation>
        </message>
        <message>
            <source>H264 Decoder</source>
            <translation>H.264-Dekoder</translation>
        </message>
        <message>
            <source>CUDA Decoder</source>
            <translation>CUDA-Dekoder</translation>
        </message>
        <message>
            <source>Intel Decoder</source>
            <translation>Intel-Dekoder</translation>
        </message>
        <message>
            <source>System Decoder</source>
            <translation>System-Dekoder</translation>
        </message>
        <message>
            <source>Acceleration</source>
            <translation>Beschleunigung</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceConvert</name>
        <message>
            <source>Convert using all cores</source>
            <translation>Mit allen Kernen umwandeln</translation>
        </message>
        <message>
            <source>Convert using the least core number</source>
            <translation>Mit möglichst wenigen Kernen umwandeln</translation>
        </message>
        <message>
            <source>Customize core number:</source>
            <translation>Anzahl der Kerne:</translation>
        </message>
        <message>
            <source> Process </source>
            <translation> Prozesse </translation>
        </message>
        <message>
            <source>Maximum Simultaneous Running Processes:</source>
            <translation>Höchstzahl gleichzeitiger Prozesse:</translation>
        </message>
        <message>
            <source>Convert</source>
            <translation>Umwandeln</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceDlg</name>
        <message>
            <source>Preference</source>
            <translation>Einstellungen</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceGeneral</name>
        <message>
            <source>General Settings</source>
            <translation>Allgemeine Einstellungen</translation>
        </message>
        <message>
            <source>If output file exists, please select</source>
            <translation>Wenn die Ausgabedatei schon existiert:</translation>
        </message>
        <message>
            <source>btnGFileExists</source>
            <translation>btnGFileExists</translation>
        </message>
        <message>
            <source>Rename</source>
            <translation>Umbenennen</translation>
        </message>
        <message>
            <source>Overwrite</source>
            <translation>Überschreiben</translation>
        </message>
        <message>
            <source>Skip</source>
            <translation>Überspringen</translation>
        </message>
        <message>
            <source>Lossless Output Mode</source>
            <translation>Verlustfreie Ausgabe</translation>
        </message>
        <message>
            <source>btnGLosslessMode</source>
            <translation>btnGLosslessMode</translation>
        </message>
        <message>
            <source>Split from the exact frame you choose</source>
            <translation>Genau am gewählten Bild teilen</translation>
        </message>
        <message>
            <source>Split from the next GOP</source>
            <translation>An der nächsten GOP teilen</translation>
        </message>
        <message>
            <source>General</source>
            <translation>Allgemein</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceOthers</name>
        <message>
            <source>Snapshot</source>
            <translation>Schnappschuss</translation>
        </message>
        <message>
            <source>Width:</source>
            <translation>Breite:</translation>
        </message>
        <message>
            <source>Height:</source>
            <translation>Höhe:</translation>
        </message>
        <message>
            <source>Original Video Size</source>
            <translation>Originale Videogröße</translation>
        </message>
        <message>
            <source>Options when camcorder is connected</source>
            <translation>Beim Anschließen eines Camcorders</translation>
        </message>
        <message>
            <source>Launch wizard when camcorder is connected</source>
            <translation>Assistent starten, wenn ein Camcorder angeschlossen wird</translation>
        </message>
        <message>
            <source>Reset confirmation message displays</source>
            <translation>Bestätigungsmeldungen zurücksetzen</translation>
        </message>
        <message>
            <source>Pop back up with the "Do not show this message again." information dialog</source>
            <translation>Meldungen mit "Diese Meldung nicht mehr anzeigen." wieder anzeigen</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>Zurücksetzen</translation>
        </message>
        <message>
            <source>Others</source>
            <translation>Sonstiges</translation>
        </message>
        <message>
            <source>Reset succeeded!</source>
            <translation>Zurückgesetzt!</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceTivo</name>
        <message>
            <source>Tivo Settings</source>
            <translation>TiVo-Einstellungen</translation>
        </message>
        <message>
            <source>Tivo</source>
            <translation>TiVo</translation>
        </message>
    </context>
    <context>
        <name>VEditorWidget</name>
        <message>
            <source>Effects</source>
            <comment>效果</comment>
            <translation>Effekte</translation>
        </message>
        <message>
            <source>Volume Adjustment</source>
            <comment>音量调节</comment>
            <translation>Lautstärke</translation>
        </message>
        <message>
            <source>3D Effect</source>
            <comment>3D效果</comment>
            <translation>3D-Effekt</translation>
        </message>
        <message>
            <source>VEditorWidget</source>
            <translation>VEditorWidget</translation>
        </message>
        <message>
            <source>Reset</source>
            <comment>重新设定</comment>
            <translation>Zurücksetzen</translation>
        </message>
        <message>
            <source>Apply to all</source>
            <comment>应用至全部</comment>
            <translation>Auf alle anwenden</translation>
        </message>
        <message>
            <source>Effects</source>
            <comment>特效</comment>
            <translation>Effekte</translation>
        </message>
        <message>
            <source>Volume Adjustment</source>
            <comment>音量</comment>
            <translation>Lautstärke</translation>
        </message>
        <message>
            <source>3D Effect</source>
            <comment>3D 效果</comment>
            <translation>3D-Effekt</translation>
        </message>
    </context>
    <context>
        <name>VIconDisplayView</name>
        <message>
            <source>&amp;Play</source>
            <comment>播放</comment>
            <translation>&amp;Wiedergeben</translation>
        </message>
        <message>
            <source>&amp;Find Target</source>
            <comment>打开所在文件夹</comment>
            <translation>Im &amp;Ordner zeigen</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <comment>删除</comment>
            <translation>&amp;Löschen</translation>
        </message>
        <message>
            <source>The file no longer exists: %1</source>
            <translation>Die Datei existiert nicht mehr: %1</translation>
        </message>
    </context>
    <context>
        <name>VImportMediaLibDialog</name>
        <message>
            <source>Importing media Library...</source>
            <extracomment>正在导入媒体库...</extracomment>
            <translation>Mediathek wird importiert...</translation>
        </message>
    </context>
    <context>
        <name>VResourceLib</name>
        <message>
            <source>Import</source>
            <comment>导入</comment>
            <translation>Importieren</translation>
        </message>
        <message>
            <source>Camcorder</source>
            <comment>摄像机</comment>
            <translation>Camcorder</translation>
        </message>
        <message>
            <source>Options</source>
            <comment>选项</comment>
            <translation>Optionen</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <comment>名称</comment>
            <translation>&amp;Name</translation>
        </message>
        <message>
            <source>&amp;Duration</source>
            <comment>持续时间</comment>
            <translation>&amp;Dauer</translation>
        </message>
        <message>
            <source>&amp;File Size</source>
            <comment>文件大小</comment>
            <translation>Datei&amp;größe</translation>
        </message>
        <message>
            <source>D&amp;ate</source>
            <comment>日期</comment>
            <translation>D&amp;atum</translation>
        </message>
        <message>
            <source>&amp;Type</source>
            <comment>类型</comment>
            <translation>&amp;Typ</translation>
        </message>
        <message>
            <source>Select &amp;All</source>
            <comment>全选</comment>
            <translation>&amp;Alles auswählen</translation>
        </message>
        <message>
            <source>&amp;Delete Selected</source>
            <comment>删除所选内容</comment>
            <translation>Auswahl &amp;löschen</translation>
        </message>
        <message>
            <source>&amp;Large Icons</source>
            <comment>大图标</comment>
            <translation>&amp;Große Symbole</translation>
        </message>
        <message>
            <source>S&amp;mall Icons</source>
            <comment>小图标</comment>
            <translation>&amp;Kleine Symbole</translation>
        </message>
        <message>
            <source>De&amp;tails</source>
            <comment>详细信息</comment>
            <translation>&amp;Details</translation>
        </message>
        <message>
            <source>&amp;Import Media Library</source>
            <comment>导入资源库</comment>
            <translation>Mediathek &amp;importieren</translation>
        </message>
        <message>
            <source>&amp;Export Media Library</source>
            <comment>导出资源库</comment>
            <translation>Mediathek &amp;exportieren</translation>
        </message>
        <message>
            <source>Import Media &amp;Files</source>
            <comment>导入媒体文件</comment>
            <translation>Medien&amp;dateien importieren</translation>
        </message>
        <message>
            <source>Import a Media F&amp;older</source>
            <comment>导入媒体文件夹</comment>
            <translation>Medien&amp;ordner importieren</translation>
        </message>
        <message>
            <source>&amp;Sort By</source>
            <comment>排序方式</comment>
            <translation>&amp;Sortieren nach</translation>
        </message>
        <message>
            <source>Display All Medias</source>
            <comment>全部媒体</comment>
            <translation>Alle Medien anzeigen</translation>
        </message>
        <message>
            <source>Display Video</source>
            <comment>视频</comment>
            <translation>Videos anzeigen</translation>
        </message>
        <message>
            <source>Display Audio</source>
            <comment>音频</comment>
            <translation>Audio anzeigen</translation>
        </message>
        <message>
            <source>Media Files (%1);;All Files (*)</source>
            <translation>Mediendateien (%1);;Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Öffnen</translation>
        </message>
        <message>
            <source>If import a folder within the media file?</source>
            <translation>Sollen auch die Unterordner importiert werden?</translation>
        </message>
        <message>
            <source>There's no any file in directory "%1"</source>
            <translation>Im Ordner "%1" liegt keine Datei.</translation>
        </message>
        <message>
            <source>Export media library</source>
            <translation>Mediathek exportieren</translation>
        </message>
        <message>
            <source>Import media library</source>
            <translation>Mediathek importieren</translation>
        </message>
    </context>
    <context>
        <name>VSourceWorkSpace</name>
        <message>
            <source>Media Source</source>
            <comment>媒体源</comment>
            <translation>Medienquellen</translation>
        </message>
        <message>
            <source>Effects</source>
            <comment>效果</comment>
            <translation>Effekte</translation>
        </message>
        <message>
            <source>Volume Adjustment</source>
            <comment>音量调节</comment>
            <translation>Lautstärke</translation>
        </message>
        <message>
            <source>3D Effect</source>
            <comment>3D效果</comment>
            <translation>3D-Effekt</translation>
        </message>
    </context>
    <context>
        <name>VSourcerPage</name>
        <message>
            <source>no backup folder is given</source>
            <translation>es ist kein Sicherungsordner angegeben</translation>
        </message>
        <message>
            <source>the backup folder must be a full path</source>
            <translation>der Sicherungsordner muss ein vollständiger Pfad sein</translation>
        </message>
        <message>
            <source>The files cannot be backed up to &quot;%1&quot;: %2. Nothing was copied or imported.</source>
            <translation>Die Dateien können nicht nach „%1“ gesichert werden: %2. Es wurde nichts kopiert oder importiert.</translation>
        </message>
        <message>
            <source>The import was cancelled: the files it had not reached yet were not imported.</source>
            <translation>Der Import wurde abgebrochen: Die Dateien, die er noch nicht erreicht hatte, wurden nicht importiert.</translation>
        </message>
        <message>
            <source>Another import is still running. Please import these files when it has finished.</source>
            <translation>Es läuft noch ein Import. Bitte importieren Sie diese Dateien, wenn er beendet ist.</translation>
        </message>
        <message>
            <source>Sorry,this program can not import the following %1 files so far : %2"%3"%4Please contact &lt;a href="%5"style="color:#%9"&gt;%6&lt;/a&gt; for help.Please provide the following log file.Log File &lt;a href="%7"style="color:#%9"&gt;%8&lt;/a&gt;.</source>
            <translation>Die folgenden %1 Dateien konnten leider nicht importiert werden: %2"%3"%4Hilfe erhalten Sie unter &lt;a href="%5"style="color:#%9"&gt;%6&lt;/a&gt;. Bitte senden Sie die folgende Protokolldatei mit. Protokolldatei &lt;a href="%7"style="color:#%9"&gt;%8&lt;/a&gt;.</translation>
        </message>
        <message>
            <source>Sorry,this program can not import the following %1 files so far : %2"%3"%4The log file tells why: &lt;a href="%5"style="color:#%7"&gt;%6&lt;/a&gt;.</source>
            <translation>Die folgenden %1 Dateien konnten leider nicht importiert werden: %2"%3"%4Den Grund nennt die Protokolldatei: &lt;a href="%5"style="color:#%7"&gt;%6&lt;/a&gt;.</translation>
        </message>
        <message>
            <source>Can not import TIVO files, invalid media access key. please visit preference dialog and enter the correct media access key.</source>
            <translation>TiVo-Dateien können nicht importiert werden: Der Medienzugriffsschlüssel ist ungültig. Bitte geben Sie in den Einstellungen den richtigen Schlüssel ein.</translation>
        </message>
        <message>
            <source>The files cannot be backed up: no file backuper is available. Nothing was imported.</source>
            <translation>Die Dateien können nicht gesichert werden: Es ist keine Sicherung verfügbar. Es wurde nichts importiert.</translation>
        </message>
        <message>
            <source>The backup could not be started. Nothing was copied or imported.</source>
            <translation>Die Sicherung konnte nicht gestartet werden. Es wurde nichts kopiert oder importiert.</translation>
        </message>
        <message>
            <source>These files could not be backed up and are not imported:
%1</source>
            <translation>Diese Dateien konnten nicht gesichert werden und werden nicht importiert:
%1</translation>
        </message>
        <message>
            <source>The backup could not be started (%1). Nothing was copied or imported.</source>
            <translation>Die Sicherung konnte nicht gestartet werden (%1). Es wurde nichts kopiert oder importiert.</translation>
        </message>
        <message>
            <source>pictures are not imported as media files</source>
            <translation>Bilder werden nicht als Mediendateien importiert</translation>
        </message>
        <message>
            <source>the reason is in the log file</source>
            <translation>der Grund steht in der Protokolldatei</translation>
        </message>
        <message>
            <source>%1: %2</source>
            <translation>%1: %2</translation>
        </message>
    </context>
    <context>
        <name>VMOutPutTaskMgr</name>
        <message>
            <source>Add output task</source>
            <translation>Ausgabeaufgabe hinzufügen</translation>
        </message>
        <message>
            <source>Delete checked tasks</source>
            <translation>Markierte Aufgaben löschen</translation>
        </message>
        <message>
            <source>Convert checked tasks</source>
            <translation>Markierte Aufgaben umwandeln</translation>
        </message>
        <message>
            <source>Checked all tasks</source>
            <translation>Alle Aufgaben markieren</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Löschen</translation>
        </message>
        <message>
            <source>&amp;Rename</source>
            <translation>&amp;Umbenennen</translation>
        </message>
        <message>
            <source>&amp;Find Target</source>
            <translation>&amp;Ziel anzeigen</translation>
        </message>
        <message>
            <source>No media source for conversion</source>
            <translation>Keine Medienquelle zum Umwandeln</translation>
        </message>
        <message>
            <source>The convert task &quot;%1&quot; in the destination directory already exist!</source>
            <translation>Die Umwandlungsaufgabe „%1“ existiert bereits im Zielordner!</translation>
        </message>
        <message>
            <source>Please rename task or change file exists policy in the preference dialog.</source>
            <translation>Bitte benennen Sie die Aufgabe um oder ändern Sie in den Einstellungen, was bei vorhandenen Dateien geschieht.</translation>
        </message>
        <message>
            <source>The conversion could not be started.</source>
            <translation>Die Umwandlung konnte nicht gestartet werden.</translation>
        </message>
        <message>
            <source>Unexpected error</source>
            <translation>Unerwarteter Fehler</translation>
        </message>
        <message>
            <source>Are you sure you want to delete is conversion Output task?</source>
            <translation>Möchten Sie die laufende Ausgabeaufgabe wirklich löschen?</translation>
        </message>
        <message>
            <source>Are you sure you want to delete conversion Output task?</source>
            <translation>Möchten Sie die Ausgabeaufgabe wirklich löschen?</translation>
        </message>
        <message>
            <source>These files of the timeline no longer exist:</source>
            <translation>Diese Dateien der Zeitleiste existieren nicht mehr:</translation>
        </message>
        <message numerus="yes">
            <source>Are you sure you want to delete the %n checked output task(s)? Running conversions are stopped; files already finished are kept.</source>
            <translation>
                <numerusform>Möchten Sie die %n markierte Ausgabeaufgabe wirklich löschen? Laufende Konvertierungen werden beendet; bereits fertige Dateien bleiben erhalten.</numerusform>
                <numerusform>Möchten Sie die %n markierten Ausgabeaufgaben wirklich löschen? Laufende Konvertierungen werden beendet; bereits fertige Dateien bleiben erhalten.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Are you sure you want to delete the %n checked output task(s)? Files already finished are kept.</source>
            <translation>
                <numerusform>Möchten Sie die %n markierte Ausgabeaufgabe wirklich löschen? Bereits fertige Dateien bleiben erhalten.</numerusform>
                <numerusform>Möchten Sie die %n markierten Ausgabeaufgaben wirklich löschen? Bereits fertige Dateien bleiben erhalten.</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VMOutputTaskItem</name>
        <message>
            <source>%1 can't hold the %2 sound: it is left out</source>
            <translation>%1 kann den Ton %2 nicht aufnehmen: er wird weggelassen</translation>
        </message>
        <message>
            <source>%1 can't hold the %2 subtitles: they are left out</source>
            <translation>%1 kann die Untertitel %2 nicht aufnehmen: sie werden weggelassen</translation>
        </message>
        <message>
            <source>%1 keeps the clip's turn only as a &quot;rotate&quot; tag, which other players don't read</source>
            <translation>%1 bewahrt die Drehung des Clips nur als &quot;rotate&quot;-Tag, den andere Player nicht lesen</translation>
        </message>
        <message>
            <source>No encoder here for the pictures at a cut: the clips start at their next key picture</source>
            <translation>Kein Encoder für die Bilder an einem Schnitt vorhanden: die Clips beginnen an ihrem nächsten Schlüsselbild</translation>
        </message>
        <message>
            <source>%1 can't hold the other sound track %2: it is left out</source>
            <translation>%1 kann die weitere Tonspur %2 nicht aufnehmen: sie wird weggelassen</translation>
        </message>
        <message>
            <source>The clip %1 has the track %2, which the first clip has no track for: it is left out</source>
            <translation>Der Clip %1 hat die Spur %2, für die der erste Clip keine Spur hat: sie wird weggelassen</translation>
        </message>
        <message>
            <source>%1 can't hold the file %2 attached to the clip %3: it is left out</source>
            <translation>%1 kann die an den Clip %3 angehängte Datei %2 nicht aufnehmen: sie wird weggelassen</translation>
        </message>
        <message>
            <source>%1 can't hold the data track %2: it is left out</source>
            <translation>%1 kann die Datenspur %2 nicht aufnehmen: sie wird weggelassen</translation>
        </message>
        <message>
            <source>%1 can't hold the data track %2 of the clip %3: it is left out</source>
            <translation>%1 kann die Datenspur %2 des Clips %3 nicht aufnehmen: sie wird weggelassen</translation>
        </message>
        <message>
            <source>%1 can't state that the sound of the clip %2 starts %3 s after its pictures: it plays that much early</source>
            <translation>%1 kann nicht angeben, dass der Ton des Clips %2 %3 s nach seinen Bildern beginnt: er spielt um so viel zu früh</translation>
        </message>
        <message>
            <source>%1 can't state that the pictures of the clip %2 start %3 s after its sound: they show that much early</source>
            <translation>%1 kann nicht angeben, dass die Bilder des Clips %2 %3 s nach seinem Ton beginnen: sie erscheinen um so viel zu früh</translation>
        </message>
        <message>
            <source>The sound of the clip %1 runs %2 s past its pictures: the join goes on with the next clip where its pictures end, and that sound is left out</source>
            <translation>Der Ton des Clips %1 läuft %2 s über seine Bilder hinaus: Die Verbindung setzt mit dem nächsten Clip dort fort, wo seine Bilder enden, und dieser Ton wird weggelassen</translation>
        </message>
        <message>
            <source>timecode</source>
            <translation>Timecode</translation>
        </message>
        <message>
            <source>%1 can't hold the %2 subtitles of the clip %3: they are left out</source>
            <translation>%1 kann die Untertitel %2 des Clips %3 nicht aufnehmen: sie werden weggelassen</translation>
        </message>
        <message>
            <source>%1 can't hold the sound track %2 of the clip %3: it is left out</source>
            <translation>%1 kann die Tonspur %2 des Clips %3 nicht aufnehmen: sie wird weggelassen</translation>
        </message>
        <message>
            <source>The remux leaves out the picture track %1</source>
            <translation>Das Remuxen lässt die Bildspur %1 weg</translation>
        </message>
        <message>
            <source>The remux leaves out the sound track %1</source>
            <translation>Das Remuxen lässt die Tonspur %1 weg</translation>
        </message>
        <message>
            <source>The remux leaves out the %1 subtitles</source>
            <translation>Das Remuxen lässt die Untertitel %1 weg</translation>
        </message>
        <message>
            <source>The remux leaves out the data track %1</source>
            <translation>Das Remuxen lässt die Datenspur %1 weg</translation>
        </message>
        <message>
            <source>The remux leaves out the chapters</source>
            <translation>Das Remuxen lässt die Kapitel weg</translation>
        </message>
        <message>
            <source>English</source>
            <translation>Englisch</translation>
        </message>
        <message>
            <source>German</source>
            <translation>Deutsch</translation>
        </message>
        <message>
            <source>French</source>
            <translation>Französisch</translation>
        </message>
        <message>
            <source>Spanish</source>
            <translation>Spanisch</translation>
        </message>
        <message>
            <source>Italian</source>
            <translation>Italienisch</translation>
        </message>
        <message>
            <source>Portuguese</source>
            <translation>Portugiesisch</translation>
        </message>
        <message>
            <source>Dutch</source>
            <translation>Niederländisch</translation>
        </message>
        <message>
            <source>Polish</source>
            <translation>Polnisch</translation>
        </message>
        <message>
            <source>Swedish</source>
            <translation>Schwedisch</translation>
        </message>
        <message>
            <source>Russian</source>
            <translation>Russisch</translation>
        </message>
        <message>
            <source>Turkish</source>
            <translation>Türkisch</translation>
        </message>
        <message>
            <source>Arabic</source>
            <translation>Arabisch</translation>
        </message>
        <message>
            <source>Hindi</source>
            <translation>Hindi</translation>
        </message>
        <message>
            <source>Japanese</source>
            <translation>Japanisch</translation>
        </message>
        <message>
            <source>Korean</source>
            <translation>Koreanisch</translation>
        </message>
        <message>
            <source>Chinese</source>
            <translation>Chinesisch</translation>
        </message>
        <message>
            <source>%1 can't hold the chapters: they are left out</source>
            <translation>%1 kann die Kapitel nicht aufnehmen: sie werden weggelassen</translation>
        </message>
        <message>
            <source>%1 can't hold the turn of the clip %2 (%3 degrees): it plays unturned</source>
            <translation>%1 kann die Drehung des Clips %2 (%3 Grad) nicht aufnehmen: er wird ungedreht abgespielt</translation>
        </message>
        <message>
            <source>Pause</source>
            <comment>暂停</comment>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Start</source>
            <comment>开始</comment>
            <translation>Start</translation>
        </message>
        <message>
            <source>Converting</source>
            <comment>正在转换</comment>
            <translation>Wird konvertiert</translation>
        </message>
        <message>
            <source>Checking the clips</source>
            <comment>正在检查片段</comment>
            <translation>Clips werden geprüft</translation>
        </message>
        <message>
            <source>Conversion canceled</source>
            <comment>转换已取消</comment>
            <translation>Konvertierung abgebrochen</translation>
        </message>
        <message>
            <source>The conversion failed:</source>
            <comment>转换失败：</comment>
            <translation>Die Umwandlung ist fehlgeschlagen:</translation>
        </message>
        <message>
            <source>No reason was given.</source>
            <comment>未给出原因。</comment>
            <translation>Es wurde kein Grund angegeben.</translation>
        </message>
        <message>
            <source>The conversion's log: %1</source>
            <comment>转换日志：%1</comment>
            <translation>Protokoll der Umwandlung: %1</translation>
        </message>
        <message>
            <source>Output task failed,please send the following log file to us&lt;br&gt;&lt;br&gt; %1</source>
            <comment>输出任务失败，请将以下日志文件发送给我们</comment>
            <translation>Die Ausgabe ist fehlgeschlagen. Bitte senden Sie uns die folgende Protokolldatei:&lt;br&gt;&lt;br&gt; %1</translation>
        </message>
        <message>
            <source>Conversion failed</source>
            <comment>转换失败</comment>
            <translation>Konvertierung fehlgeschlagen</translation>
        </message>
        <message>
            <source>Conversion succeed</source>
            <comment>转换成功</comment>
            <translation>Konvertierung abgeschlossen</translation>
        </message>
        <message>
            <source>Starting upload</source>
            <comment>开始上传</comment>
            <translation>Hochladen beginnt</translation>
        </message>
        <message>
            <source>Upload failed</source>
            <comment>上传失败</comment>
            <translation>Hochladen fehlgeschlagen</translation>
        </message>
        <message>
            <source>Youtube Login Failed</source>
            <comment>Youtube登录失败</comment>
            <translation>Anmeldung bei YouTube fehlgeschlagen</translation>
        </message>
        <message>
            <source>uploading</source>
            <comment>正在上传</comment>
            <translation>Wird hochgeladen</translation>
        </message>
        <message>
            <source>Upload succeed</source>
            <comment>上传成功</comment>
            <translation>Hochladen abgeschlossen</translation>
        </message>
        <message>
            <source>Login authentication fails, the account information is incorrect</source>
            <comment>登录验证失败，账户信息不正确</comment>
            <translation>Anmeldung abgelehnt, die Kontodaten sind falsch</translation>
        </message>
        <message>
            <source>Connection timeout</source>
            <comment>连接超时</comment>
            <translation>Zeitüberschreitung der Verbindung</translation>
        </message>
        <message>
            <source>Upload file %1 failed,the following log file has provided more information.
Log File &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt;.</source>
            <comment>上传文件%1失败，以下日志文件提供了更多信息。</comment>
            <translation>Hochladen von %1 fehlgeschlagen, die folgende Protokolldatei enthält mehr Informationen.
Protokolldatei &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt;.</translation>
        </message>
        <message>
            <source>Upload file %1 failed.</source>
            <comment>上传文件%1失败。</comment>
            <translation>Hochladen von %1 fehlgeschlagen.</translation>
        </message>
        <message>
            <source>Upload file %1 failed: the file could not be read to its end while it was being sent.
Log File &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt; says where it stopped.</source>
            <translation>Hochladen von %1 fehlgeschlagen: Die Datei konnte beim Senden nicht bis zu ihrem Ende gelesen werden.
Protokolldatei &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt; nennt die Stelle, an der es aufhörte.</translation>
        </message>
        <message>
            <source>Upload file %1 failed: the file could not be read to its end while it was being sent.</source>
            <translation>Hochladen von %1 fehlgeschlagen: Die Datei konnte beim Senden nicht bis zu ihrem Ende gelesen werden.</translation>
        </message>
        <message>
            <source>The file was not uploaded: no upload service is configured.</source>
            <translation>Die Datei wurde nicht hochgeladen: Es ist kein Upload-Dienst eingerichtet.</translation>
        </message>
        <message>
            <source>The file was not uploaded: enter an account in the upload settings first.</source>
            <translation>Die Datei wurde nicht hochgeladen: Geben Sie zuerst in den Upload-Einstellungen ein Konto ein.</translation>
        </message>
        <message>
            <source>The first clip %1 has no picture stream a lossless join can copy. Choose a profile that converts.</source>
            <translation>Der erste Clip %1 hat keinen Bildstrom, den eine verlustfreie Verbindung kopieren kann. Wählen Sie ein Profil, das umwandelt.</translation>
        </message>
        <message>
            <source>The clip %1 can't be joined to the first clip %2 without converting: it has no picture stream. Choose a profile that converts.</source>
            <translation>Der Clip %1 kann ohne Umwandlung nicht an den ersten Clip %2 angefügt werden: er hat keinen Bildstrom. Wählen Sie ein Profil, das umwandelt.</translation>
        </message>
        <message>
            <source>The clip %1 can't be joined to the first clip %2 without converting: its %3 is %4, where the first clip's is %5. Choose a profile that converts.</source>
            <translation>Der Clip %1 kann ohne Umwandlung nicht an den ersten Clip %2 angefügt werden: sein Wert für %3 ist %4, der des ersten Clips %5. Wählen Sie ein Profil, das umwandelt.</translation>
        </message>
        <message>
            <source>picture codec</source>
            <translation>Bildcodec</translation>
        </message>
        <message>
            <source>picture size</source>
            <translation>Bildgröße</translation>
        </message>
        <message>
            <source>frame rate</source>
            <translation>Bildrate</translation>
        </message>
        <message>
            <source>sample aspect</source>
            <translation>Pixel-Seitenverhältnis</translation>
        </message>
        <message>
            <source>sound codec</source>
            <translation>Tonformat</translation>
        </message>
        <message>
            <source>sound sample rate</source>
            <translation>Abtastrate des Tons</translation>
        </message>
        <message>
            <source>sound channel count</source>
            <translation>Anzahl der Tonkanäle</translation>
        </message>
        <message>
            <source>picture profile</source>
            <translation>Bildprofil</translation>
        </message>
        <message>
            <source>picture level</source>
            <translation>Bildlevel</translation>
        </message>
        <message>
            <source>pixel format</source>
            <translation>Pixelformat</translation>
        </message>
        <message>
            <source>bit depth</source>
            <translation>Bittiefe</translation>
        </message>
        <message>
            <source>field order</source>
            <translation>Halbbildreihenfolge</translation>
        </message>
        <message>
            <source>sound channel layout</source>
            <translation>Tonkanalbelegung</translation>
        </message>
        <message>
            <source>parameter %1</source>
            <translation>Parameter %1</translation>
        </message>
        <message>
            <source>progressive</source>
            <translation>progressiv</translation>
        </message>
        <message>
            <source>top field first</source>
            <translation>oberes Halbbild zuerst</translation>
        </message>
        <message>
            <source>bottom field first</source>
            <translation>unteres Halbbild zuerst</translation>
        </message>
    </context>
    <context>
        <name>VProfileDevicePage</name>
        <message>
            <source>Format:</source>
            <comment>格式:</comment>
            <translation>Format:</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>Gerät</translation>
        </message>
    </context>
    <context>
        <name>VProfileEditorPage</name>
        <message>
            <source>Editor</source>
            <translation>Schnittprogramm</translation>
        </message>
    </context>
    <context>
        <name>VProfileFormatPage</name>
        <message>
            <source>Common Format</source>
            <translation>Gängige Formate</translation>
        </message>
    </context>
    <context>
        <name>VProfileLosslessPage</name>
        <message>
            <source>The lossless output should pay attention to the following matters：
1. Currently only supports the mts m2ts mod  tod format 
2. The format and encoding of video files in the timeline show be  substantially the same
3. Any editing effects (effect audio 3d) will be ignored when output </source>
            <comment>无损输出，应注意以下事项： 1.目前只支持MTS M2TS MOD，TOD格式 2.时间轴上视频文件的格式和编码大致相同 3.任何编辑效果（效果音频3D）时在输出时将被忽略</comment>
            <translation>Bei verlustfreier Ausgabe ist Folgendes zu beachten:
1. Clips aus MTS-, M2TS-, MOD-, TOD-, MP4-, MOV- und Matroska-Dateien (MKV) lassen sich kopieren
2. Format und Kodierung der Videodateien in der Zeitleiste sollten weitgehend gleich sein
3. Bearbeitungseffekte (Effekte, Audio, 3D) werden bei der Ausgabe ignoriert</translation>
        </message>
        <message>
            <source>Reserve camcorder timecode(if exists) </source>
            <comment>保留摄像机视频拍摄时间（如果存在）</comment>
            <translation>Aufnahmezeit des Camcorders beibehalten (falls vorhanden)</translation>
        </message>
        <message>
            <source>Lossless</source>
            <translation>Verlustfrei</translation>
        </message>
    </context>
    <context>
        <name>VProfileManagerWidget</name>
        <message>
            <source>This task has been started, so its settings can no longer be changed.</source>
            <translation>Diese Aufgabe wurde gestartet, ihre Einstellungen lassen sich daher nicht mehr ändern.</translation>
        </message>
        <message>
            <source>Output Path:</source>
            <translation>Ausgabeordner:</translation>
        </message>
        <message>
            <source>Browse</source>
            <translation>Durchsuchen</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Öffnen</translation>
        </message>
        <message>
            <source>Path provided is not writable.</source>
            <translation>In den angegebenen Ordner kann nicht geschrieben werden.</translation>
        </message>
    </context>
    <context>
        <name>VProfileMgrPageWidget</name>
        <message>
            <source>The profile settings could not be kept: %1</source>
            <translation>Die Profileinstellungen konnten nicht übernommen werden: %1</translation>
        </message>
    </context>
    <context>
        <name>VProfileOnlinePage</name>
        <message>
            <source>Video Params</source>
            <comment>视频参数</comment>
            <translation>Videoparameter</translation>
        </message>
        <message>
            <source>Format</source>
            <comment>格式</comment>
            <translation>Format</translation>
        </message>
        <message>
            <source>Online</source>
            <translation>Online</translation>
        </message>
    </context>
    <context>
        <name>VProfileParamSPWidget</name>
        <message>
            <source>Size(pix):</source>
            <comment>视频大小（像素）</comment>
            <translation>Größe (Pixel):</translation>
        </message>
        <message>
            <source>Channels:</source>
            <comment>声道数：</comment>
            <translation>Kanäle:</translation>
        </message>
        <message>
            <source>Video Size</source>
            <comment>视频大小</comment>
            <translation>Videogröße</translation>
        </message>
        <message>
            <source>Channels</source>
            <comment>声道数</comment>
            <translation>Kanäle</translation>
        </message>
    </context>
    <context>
        <name>VProfileParamWidget</name>
        <message>
            <source>Video</source>
            <translation>Video</translation>
        </message>
        <message>
            <source>Codec:</source>
            <translation>Codec:</translation>
        </message>
        <message>
            <source>Video Codec</source>
            <translation>Video-Codec</translation>
        </message>
        <message>
            <source>Size(pix):</source>
            <translation>Größe (Pixel):</translation>
        </message>
        <message>
            <source>Video Size</source>
            <translation>Videogröße</translation>
        </message>
        <message>
            <source>Bitrate(kbps):</source>
            <translation>Bitrate (kbit/s):</translation>
        </message>
        <message>
            <source>Video Bitrate</source>
            <translation>Video-Bitrate</translation>
        </message>
        <message>
            <source>Frame Rate(fps):</source>
            <translation>Bildrate (fps):</translation>
        </message>
        <message>
            <source>Video Framerate</source>
            <translation>Video-Bildrate</translation>
        </message>
        <message>
            <source>Audio</source>
            <translation>Audio</translation>
        </message>
        <message>
            <source>Audio Codec</source>
            <translation>Audio-Codec</translation>
        </message>
        <message>
            <source>Sample Rate(hz):</source>
            <translation>Abtastrate (Hz):</translation>
        </message>
        <message>
            <source>Audio Sample Rate</source>
            <translation>Audio-Abtastrate</translation>
        </message>
        <message>
            <source>Bitrate(bps):</source>
            <translation>Bitrate (bit/s):</translation>
        </message>
        <message>
            <source>Audio Bitrate</source>
            <translation>Audio-Bitrate</translation>
        </message>
        <message>
            <source>Channels:</source>
            <translation>Kanäle:</translation>
        </message>
        <message>
            <source>Channels</source>
            <translation>Kanäle</translation>
        </message>
    </context>
    <context>
        <name>VYoutubeSettingWidget</name>
        <message>
            <source>Upload to YouTube after output</source>
            <comment>输出后上传至Youtube</comment>
            <translation>Nach der Ausgabe zu YouTube hochladen</translation>
        </message>
        <message>
            <source>Youtube Account:</source>
            <comment>Youtube账户:</comment>
            <translation>YouTube-Konto:</translation>
        </message>
        <message>
            <source>User Name:</source>
            <comment>用户名:</comment>
            <translation>Benutzername:</translation>
        </message>
        <message>
            <source>Remove</source>
            <comment>移除</comment>
            <translation>Entfernen</translation>
        </message>
        <message>
            <source>Password:</source>
            <comment>密码</comment>
            <translation>Passwort:</translation>
        </message>
        <message>
            <source>Youtube Video Info</source>
            <comment>Youtube视频信息</comment>
            <translation>YouTube-Videoangaben</translation>
        </message>
        <message>
            <source>Title:</source>
            <comment>标题：</comment>
            <translation>Titel:</translation>
        </message>
        <message>
            <source>Keywords:</source>
            <comment>关键字：</comment>
            <translation>Schlagwörter:</translation>
        </message>
        <message>
            <source>Category:</source>
            <comment>类别：</comment>
            <translation>Kategorie:</translation>
        </message>
        <message>
            <source>Description:</source>
            <comment>描述：</comment>
            <translation>Beschreibung:</translation>
        </message>
        <message>
            <source>Access Type:</source>
            <comment>访问类型</comment>
            <translation>Sichtbarkeit:</translation>
        </message>
        <message>
            <source>Public</source>
            <comment>公开的</comment>
            <translation>Öffentlich</translation>
        </message>
        <message>
            <source>No Public</source>
            <comment>非公开的</comment>
            <translation>Nicht gelistet</translation>
        </message>
        <message>
            <source>Private</source>
            <comment>私有的</comment>
            <translation>Privat</translation>
        </message>
        <message>
            <source>Film</source>
            <translation>Filme &amp; Animationen</translation>
        </message>
        <message>
            <source>Autos</source>
            <translation>Autos &amp; Fahrzeuge</translation>
        </message>
        <message>
            <source>Music</source>
            <translation>Musik</translation>
        </message>
        <message>
            <source>Animals</source>
            <translation>Tiere</translation>
        </message>
        <message>
            <source>Sports</source>
            <translation>Sport</translation>
        </message>
        <message>
            <source>Travel</source>
            <translation>Reisen &amp; Events</translation>
        </message>
        <message>
            <source>Shortmov</source>
            <translation>Kurzfilme</translation>
        </message>
        <message>
            <source>Videoblog</source>
            <translation>Videoblogs</translation>
        </message>
        <message>
            <source>Games</source>
            <translation>Spiele</translation>
        </message>
        <message>
            <source>Comedy</source>
            <translation>Komödie</translation>
        </message>
        <message>
            <source>People</source>
            <translation>Menschen &amp; Blogs</translation>
        </message>
        <message>
            <source>News</source>
            <translation>Nachrichten &amp; Politik</translation>
        </message>
        <message>
            <source>Entertainment</source>
            <translation>Unterhaltung</translation>
        </message>
        <message>
            <source>Education</source>
            <translation>Bildung</translation>
        </message>
        <message>
            <source>Howto</source>
            <translation>Anleitungen &amp; Stil</translation>
        </message>
        <message>
            <source>Nonprofit</source>
            <translation>Gemeinnützig</translation>
        </message>
        <message>
            <source>Tech</source>
            <translation>Wissenschaft &amp; Technik</translation>
        </message>
        <message>
            <source>Movies_Anime_animation</source>
            <translation>Filme: Anime/Animation</translation>
        </message>
        <message>
            <source>Movies</source>
            <translation>Filme</translation>
        </message>
        <message>
            <source>Movies_Comedy</source>
            <translation>Filme: Komödie</translation>
        </message>
        <message>
            <source>Movies_Documentary</source>
            <translation>Filme: Dokumentation</translation>
        </message>
        <message>
            <source>Movies_Action_adventure</source>
            <translation>Filme: Action/Abenteuer</translation>
        </message>
        <message>
            <source>Movies_Classics</source>
            <translation>Filme: Klassiker</translation>
        </message>
        <message>
            <source>Movies_Foreign</source>
            <translation>Filme: Ausland</translation>
        </message>
        <message>
            <source>Movies_Horror</source>
            <translation>Filme: Horror</translation>
        </message>
        <message>
            <source>Movies_Drama</source>
            <translation>Filme: Drama</translation>
        </message>
        <message>
            <source>Movies_Family</source>
            <translation>Filme: Familie</translation>
        </message>
        <message>
            <source>Movies_Shorts</source>
            <translation>Filme: Kurzfilme</translation>
        </message>
        <message>
            <source>Shows</source>
            <translation>Sendungen</translation>
        </message>
        <message>
            <source>Movies_Sci_fi_fantasy</source>
            <translation>Filme: Science-Fiction/Fantasy</translation>
        </message>
        <message>
            <source>Movies_Thriller</source>
            <translation>Filme: Thriller</translation>
        </message>
        <message>
            <source>Trailers</source>
            <translation>Trailer</translation>
        </message>
        <message>
            <source>This profile does not upload: only the YouTube profiles upload after output.</source>
            <translation>Dieses Profil lädt nicht hoch: Nur die YouTube-Profile werden nach der Ausgabe hochgeladen.</translation>
        </message>
    </context>
    <context>
        <name>VTimeLineViewClass</name>
        <message>
            <source>VTimeLineView</source>
            <translation>VTimeLineView</translation>
        </message>
        <message>
            <source>Cut the Clip</source>
            <translation>Clip schneiden</translation>
        </message>
        <message>
            <source>Delete Selected Clip(s)</source>
            <translation>Ausgewählte Clips löschen</translation>
        </message>
        <message>
            <source>Zoom Out (-)</source>
            <translation>Verkleinern (-)</translation>
        </message>
        <message>
            <source>Zoom in (+)</source>
            <translation>Vergrößern (+)</translation>
        </message>
    </context>
    <context>
        <name>VTrackView</name>
        <message>
            <source>&amp;Duplicate this Clip</source>
            <comment>复制选中片段</comment>
            <translation>Diesen Clip &amp;duplizieren</translation>
        </message>
        <message>
            <source>D&amp;elete Selected Clip(s)</source>
            <comment>删除选中片段</comment>
            <translation>Ausgewählte Clips &amp;löschen</translation>
        </message>
        <message>
            <source>&amp;Clear All Clips</source>
            <comment>清除所有片段</comment>
            <translation>Alle Clips &amp;entfernen</translation>
        </message>
        <message>
            <source>Select &amp;All Clips</source>
            <comment>选择全部片段</comment>
            <translation>Alle Clips &amp;auswählen</translation>
        </message>
        <message>
            <source>&amp;Play this Clip</source>
            <comment>播放选中片段</comment>
            <translation>Diesen Clip a&amp;bspielen</translation>
        </message>
        <message>
            <source>&amp;View this Clip</source>
            <comment>浏览选中片段</comment>
            <translation>Diesen Clip im &amp;Ordner zeigen</translation>
        </message>
    </context>
    <context>
        <name>VSelectCamcorderWidget</name>
        <message>
            <source>Choose the right camcorder or storage media for video importing and click "Next".</source>
            <translation>Wählen Sie den Camcorder oder Datenträger für den Videoimport und klicken Sie auf „Weiter“.</translation>
        </message>
        <message>
            <source>Playback can be jerky in preview window if source files are large in size. Please wait a second for the program to respond.</source>
            <translation>Bei großen Quelldateien kann die Wiedergabe im Vorschaufenster ruckeln. Bitte warten Sie einen Moment, bis das Programm reagiert.</translation>
        </message>
        <message>
            <source>The video cannot be previewed:
%1</source>
            <translation>Das Video kann nicht in der Vorschau gezeigt werden:
%1</translation>
        </message>
    </context>
    <context>
        <name>VImportFilesWidget</name>
        <message>
            <source>Camcorder :</source>
            <translation>Camcorder:</translation>
        </message>
        <message>
            <source>Check All</source>
            <translation>Alle auswählen</translation>
        </message>
        <message>
            <source>Backup files to local</source>
            <translation>Dateien lokal sichern</translation>
        </message>
        <message>
            <source>Backup to:</source>
            <translation>Sichern nach:</translation>
        </message>
        <message>
            <source>Free Disk Space:</source>
            <translation>Freier Speicher:</translation>
        </message>
        <message>
            <source>default</source>
            <translation>Standard</translation>
        </message>
        <message>
            <source>year</source>
            <translation>Jahr</translation>
        </message>
        <message>
            <source>month</source>
            <translation>Monat</translation>
        </message>
        <message>
            <source>date</source>
            <translation>Datum</translation>
        </message>
        <message>
            <source>type</source>
            <translation>Typ</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Öffnen</translation>
        </message>
        <message>
            <source>Path provided is not writable.</source>
            <translation>In den angegebenen Pfad kann nicht geschrieben werden.</translation>
        </message>
        <message>
            <source>Playback can be jerky in preview window if source files are large in size.Please wait a second for the program to respond.</source>
            <translation>Bei großen Quelldateien kann die Wiedergabe im Vorschaufenster ruckeln. Bitte warten Sie einen Moment, bis das Programm reagiert.</translation>
        </message>
        <message>
            <source>Choose backup video files to the local,
program will import local video after the backup is complete;
Otherwise will directly import camcorder video.
Please keep camcorder connected for the whole import and ouput progress.
Unexpected disconnection will cause unpredictable results</source>
            <translation>Wählen Sie die lokale Sicherung der Videodateien,
importiert das Programm nach der Sicherung die lokalen Videos;
andernfalls werden die Videos direkt vom Camcorder importiert.
Lassen Sie den Camcorder während des gesamten Imports und der Ausgabe angeschlossen.
Eine unerwartete Trennung führt zu unvorhersehbaren Ergebnissen</translation>
        </message>
        <message>
            <source>MMMM yyyy</source>
            <comment>the name of a month with its year</comment>
            <translation>MMMM yyyy</translation>
        </message>
    </context>
    <context>
        <name>V3DEffectAdjust</name>
        <message>
            <source>V3DEffectAdjust</source>
            <translation>V3DEffectAdjust</translation>
        </message>
        <message>
            <source>Depth:</source>
            <comment>深度：</comment>
            <translation>Tiefe:</translation>
        </message>
        <message>
            <source> Current Clip Name: %1</source>
            <comment>片段名: %1</comment>
            <translation> Aktueller Clip: %1</translation>
        </message>
        <message>
            <source>Current Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>Aktueller Clip: kein Clip</translation>
        </message>
    </context>
    <context>
        <name>VEffectAdjust</name>
        <message>
            <source>VEffectAdjust</source>
            <translation>VEffectAdjust</translation>
        </message>
        <message>
            <source>Flip Horizontally</source>
            <comment>水平翻转</comment>
            <translation>Horizontal spiegeln</translation>
        </message>
        <message>
            <source>Flip Vertically</source>
            <comment>垂直翻转</comment>
            <translation>Vertikal spiegeln</translation>
        </message>
        <message>
            <source>Rotate counter-clockwise</source>
            <comment>逆时针旋转</comment>
            <translation>Gegen den Uhrzeigersinn drehen</translation>
        </message>
        <message>
            <source>Rotate clockwise</source>
            <comment>顺时针选择</comment>
            <translation>Im Uhrzeigersinn drehen</translation>
        </message>
        <message>
            <source> Current Clip Name: %1</source>
            <comment>片段名: %1</comment>
            <translation> Aktueller Clip: %1</translation>
        </message>
        <message>
            <source>Current Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>Aktueller Clip: kein Clip</translation>
        </message>
        <message>
            <source>Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>Clip: kein Clip</translation>
        </message>
    </context>
    <context>
        <name>VEffectOptions</name>
        <message>
            <source>None</source>
            <comment>无</comment>
            <translation>Keiner</translation>
        </message>
        <message>
            <source>Simple Gauss Blur</source>
            <comment>高斯模糊</comment>
            <translation>Gaußscher Weichzeichner</translation>
        </message>
        <message>
            <source>Simple Laplacian Sharpen</source>
            <comment>拉普拉斯锐化</comment>
            <translation>Laplace-Schärfen</translation>
        </message>
        <message>
            <source>Gray</source>
            <comment>灰度</comment>
            <translation>Graustufen</translation>
        </message>
        <message>
            <source>Flip Color</source>
            <comment>颜色翻转</comment>
            <translation>Farben tauschen</translation>
        </message>
        <message>
            <source>Invert</source>
            <comment>反色</comment>
            <translation>Invertieren</translation>
        </message>
        <message>
            <source>Aged Film</source>
            <comment>老电影</comment>
            <translation>Alter Film</translation>
        </message>
    </context>
    <context>
        <name>VVolumeAdjust</name>
        <message>
            <source>VVolumeAdjust</source>
            <translation>VVolumeAdjust</translation>
        </message>
        <message>
            <source>Volume</source>
            <comment>音量</comment>
            <translation>Lautstärke</translation>
        </message>
        <message>
            <source> Current Clip Name: %1</source>
            <comment>片段名: %1</comment>
            <translation> Aktueller Clip: %1</translation>
        </message>
        <message>
            <source>Current Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>Aktueller Clip: kein Clip</translation>
        </message>
    </context>
    <context>
        <name>VExportPage</name>
        <message>
            <source>Some profile files could not be read. They were kept aside and the defaults are used:</source>
            <translation>Einige Profildateien konnten nicht gelesen werden. Sie wurden beiseitegelegt; es gelten die Voreinstellungen:</translation>
        </message>
    </context>
    <context>
        <name>VTimeLineView</name>
        <message>
            <source>The files of these clips no longer exist. The clips stay on the timeline with their edits, shown as missing. A conversion already running goes on with what it has opened; a new one cannot start until their files are back:</source>
            <translation>Die Dateien dieser Clips existieren nicht mehr. Die Clips bleiben mit ihren Bearbeitungen in der Zeitleiste und werden als fehlend gezeigt. Eine bereits laufende Umwandlung läuft mit dem weiter, was sie geöffnet hat; eine neue kann erst starten, wenn ihre Dateien wieder da sind:</translation>
        </message>
    </context>
    <context>
        <name>VDCMainPlayer</name>
        <message>
            <source>VDCMainPlayer</source>
            <translation>VDCMainPlayer</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Stopp</translation>
        </message>
        <message>
            <source>00:00:00.000/00:00:00.000</source>
            <translation>00:00:00.000/00:00:00.000</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Wiedergabe</translation>
        </message>
        <message>
            <source>Volume:</source>
            <translation>Lautstärke:</translation>
        </message>
        <message>
            <source>Save Snapshot File</source>
            <translation>Schnappschuss speichern</translation>
        </message>
        <message>
            <source>The snapshot could not be saved as &quot;%1&quot;.</source>
            <translation>Der Schnappschuss konnte nicht als „%1“ gespeichert werden.</translation>
        </message>
        <message>
            <source>The folder "%1" cannot be written: choose another one.</source>
            <translation>In den Ordner „%1“ kann nicht geschrieben werden: Wählen Sie einen anderen.</translation>
        </message>
    </context>
    <context>
        <name>UserFailureText</name>
        <message>
            <source>no picture could be read from it</source>
            <translation>es ließ sich kein Bild daraus lesen</translation>
        </message>
        <message>
            <source>the file</source>
            <translation>die Datei</translation>
        </message>
        <message>
            <source>the file %1</source>
            <translation>die Datei %1</translation>
        </message>
        <message>
            <source>%1 no longer exists</source>
            <translation>%1 gibt es nicht mehr</translation>
        </message>
        <message>
            <source>%1 may not be read or written (permission denied)</source>
            <translation>%1 darf nicht gelesen oder geschrieben werden (keine Berechtigung)</translation>
        </message>
        <message>
            <source>%1 is a folder, not a file</source>
            <translation>%1 ist ein Ordner, keine Datei</translation>
        </message>
        <message>
            <source>the disk is full</source>
            <translation>der Datenträger ist voll</translation>
        </message>
        <message>
            <source>the disk can only be read</source>
            <translation>der Datenträger ist schreibgeschützt</translation>
        </message>
        <message>
            <source>the disk could not be read or written (%1)</source>
            <translation>der Datenträger ließ sich nicht lesen oder beschreiben (%1)</translation>
        </message>
        <message>
            <source>%1 could not be used: the system reports &quot;%2&quot;</source>
            <translation>%1 ließ sich nicht verwenden: Das System meldet „%2“</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its data ends at %2 s of the %3 s its header states (it is cut short)</source>
            <translation>die Datei %1 ist beschädigt: ihre Daten enden bei %2 s der %3 s, die ihr Kopf angibt (sie ist abgeschnitten)</translation>
        </message>
        <message>
            <source>the file %1 is damaged</source>
            <translation>die Datei %1 ist beschädigt</translation>
        </message>
        <message>
            <source>it holds no pictures and no sound</source>
            <translation>sie enthält weder Bilder noch Ton</translation>
        </message>
        <message>
            <source>it is a folder, not a media file</source>
            <translation>es ist ein Ordner, keine Mediendatei</translation>
        </message>
        <message>
            <source>it is not a media file, or it is damaged</source>
            <translation>es ist keine Mediendatei, oder sie ist beschädigt</translation>
        </message>
        <message>
            <source>the file is empty</source>
            <translation>die Datei ist leer</translation>
        </message>
        <message>
            <source>it holds no picture</source>
            <translation>sie enthält kein Bild</translation>
        </message>
        <message>
            <source>its picture cannot be decoded</source>
            <translation>ihr Bild lässt sich nicht dekodieren</translation>
        </message>
        <message>
            <source>the file changed while it was being read</source>
            <translation>die Datei hat sich beim Lesen geändert</translation>
        </message>
        <message>
            <source>a TiVo recording needs the TiVo media access key</source>
            <translation>eine TiVo-Aufnahme braucht den TiVo-Medienzugangsschlüssel</translation>
        </message>
        <message>
            <source>clip %1 (%2, from %3 s to %4 s): its range holds no key picture, and no encoder here can write its %5 pictures at an exact cut</source>
            <translation>Clip %1 (%2, von %3 s bis %4 s): Sein Bereich enthält kein Schlüsselbild, und kein Encoder hier kann seine %5-Bilder an einem genauen Schnitt schreiben</translation>
        </message>
        <message>
            <source>clip %1 (%2, from %3 s to %4 s): its range holds no key picture, where a copy cut at key pictures starts</source>
            <translation>Clip %1 (%2, von %3 s bis %4 s): Sein Bereich enthält kein Schlüsselbild, an dem eine an Schlüsselbildern geschnittene Kopie beginnt</translation>
        </message>
        <message>
            <source>The timeline cannot be output losslessly: a copy would leave out these clips:</source>
            <translation>Die Zeitleiste lässt sich nicht verlustfrei ausgeben: Eine Kopie ließe diese Clips aus:</translation>
        </message>
        <message>
            <source>Choose a profile that converts, or make each of these clips hold a key picture.</source>
            <translation>Wählen Sie ein Profil, das umwandelt, oder sorgen Sie dafür, dass jeder dieser Clips ein Schlüsselbild enthält.</translation>
        </message>
        <message>
            <source>there was not enough memory</source>
            <translation>es war nicht genug Speicher frei</translation>
        </message>
        <message>
            <source>%1 (%2)</source>
            <translation>%1 (%2)</translation>
        </message>
        <message>
            <source>the source %1 ended at %2 s of its %3 s: it is damaged or cut short</source>
            <translation>die Quelle %1 endete bei %2 s ihrer %3 s: Sie ist beschädigt oder abgeschnitten</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its data ends at about %2 s of the %3 s its header states (it is cut short)</source>
            <translation>die Datei %1 ist beschädigt: ihre Daten enden bei etwa %2 s der %3 s, die ihr Kopf angibt (sie ist abgeschnitten)</translation>
        </message>
        <message>
            <source>; from byte %1 of its %2 on it holds only zeros</source>
            <translation>; ab Byte %1 ihrer %2 enthält sie nur Nullen</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a picture near its end is stamped %2 s, far from the %3 s of the others (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ein Bild nahe ihrem Ende trägt die Zeit %2 s, weit entfernt von den %3 s der anderen (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a frame of sound near its end is stamped %2 s, far from the %3 s of the others (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ein Tonblock nahe ihrem Ende trägt die Zeit %2 s, weit entfernt von den %3 s der anderen (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a picture is stamped %2 s, far past the %3 s its file states (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ein Bild trägt die Zeit %2 s, weit nach den %3 s, die ihre Datei angibt (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a frame of sound is stamped %2 s, far past the %3 s its file states (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ein Tonblock trägt die Zeit %2 s, weit nach den %3 s, die ihre Datei angibt (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its times jump from %2 s to %3 s, as where recordings were joined (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihre Zeiten springen von %2 s auf %3 s, wie wo Aufnahmen aneinandergefügt wurden (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its edit list shows none of the %2 s its track holds (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihre Schnittliste zeigt nichts von den %2 s, die ihre Spur enthält (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its index lists the pictures out of their order (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihr Index führt die Bilder außer der Reihe auf (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its index places pictures or sound over one another (its index is damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihr Index legt Bilder oder Ton übereinander (ihr Index ist beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its pictures are stored out of the order they are shown, and its index doesn&apos;t say when each is shown (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihre Bilder sind nicht in der Reihenfolge gespeichert, in der sie gezeigt werden, und ihr Index sagt nicht, wann jedes gezeigt wird (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its pictures are stamped in the order they are stored, not in the order they are shown (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihre Bilder sind in der Reihenfolge gestempelt, in der sie gespeichert sind, nicht in der, in der sie gezeigt werden (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its index gives its pictures or sound no bytes (its index is damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ihr Index gibt ihren Bildern oder ihrem Ton keine Bytes (ihr Index ist beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a picture is stamped %2 s, far before its start (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ein Bild trägt die Zeit %2 s, weit vor ihrem Anfang (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a frame of sound is stamped %2 s, far before its start (its times are damaged)</source>
            <translation>die Datei %1 ist beschädigt: Ein Tonblock trägt die Zeit %2 s, weit vor ihrem Anfang (ihre Zeiten sind beschädigt)</translation>
        </message>
        <message>
            <source>the reading of the file %1 was stopped</source>
            <translation>das Lesen der Datei %1 wurde angehalten</translation>
        </message>
        <message>
            <source>the file %1 could not be read to its end</source>
            <translation>die Datei %1 ließ sich nicht bis zu ihrem Ende lesen</translation>
        </message>
        <message>
            <source>the file %1 can't be read after %2 s: the rest of it is damaged</source>
            <translation>die Datei %1 lässt sich nach %2 s nicht weiter lesen: Der Rest ist beschädigt</translation>
        </message>
        <message>
            <source>the file %1 can't be read from its start: it is damaged</source>
            <translation>die Datei %1 lässt sich von Anfang an nicht lesen: Sie ist beschädigt</translation>
        </message>
        <message>
            <source> (%1)</source>
            <translation> (%1)</translation>
        </message>
        <message>
            <source>no decoder here can read the %1 pictures of the file %2</source>
            <translation>kein Decoder hier kann die %1-Bilder der Datei %2 lesen</translation>
        </message>
        <message>
            <source>no decoder here can read the %1 sound of the file %2</source>
            <translation>kein Decoder hier kann den %1-Ton der Datei %2 lesen</translation>
        </message>
        <message>
            <source>no encoder here can write %1 pictures: choose a profile with another codec</source>
            <translation>kein Encoder hier kann %1-Bilder schreiben: Wählen Sie ein Profil mit einem anderen Codec</translation>
        </message>
        <message>
            <source>no encoder here can write %1 sound: choose a profile with another codec</source>
            <translation>kein Encoder hier kann %1-Ton schreiben: Wählen Sie ein Profil mit einem anderen Codec</translation>
        </message>
        <message>
            <source>%1 can't hold the clip's %2 pictures: convert the clip instead</source>
            <translation>%1 kann die %2-Bilder des Clips nicht aufnehmen: Wandeln Sie den Clip stattdessen um</translation>
        </message>
        <message>
            <source>%1 or %2</source>
            <translation>%1 oder %2</translation>
        </message>
        <message>
            <source>%1 can't hold the clip's %2 pictures: choose %3</source>
            <translation>%1 kann die %2-Bilder des Clips nicht aufnehmen: Wählen Sie %3</translation>
        </message>
        <message>
            <source>%1 can't state the gap before the %2 sound of clip %3 (%4), and no silence in its codec can be made here to fill it, so from there on the sound would play %5 s early: convert the clips instead</source>
            <translation>%1 kann die Lücke vor dem %2-Ton von Clip %3 (%4) nicht angeben, und hier lässt sich keine Stille in seinem Codec erzeugen, die sie füllt, daher würde der Ton ab dort %5 s zu früh spielen: Wandeln Sie die Clips stattdessen um</translation>
        </message>
        <message>
            <source>%1 can't state the gap before the %2 sound of clip %3 (%4), and no silence in its codec can be made here to fill it, so from there on the sound would play %5 s early: choose %6</source>
            <translation>%1 kann die Lücke vor dem %2-Ton von Clip %3 (%4) nicht angeben, und hier lässt sich keine Stille in seinem Codec erzeugen, die sie füllt, daher würde der Ton ab dort %5 s zu früh spielen: Wählen Sie %6</translation>
        </message>
        <message>
            <source>No space left in %1 for the conversion's work files. Make room there and add the task again.</source>
            <translation>In %1 ist kein Platz für die Arbeitsdateien der Umwandlung. Schaffen Sie dort Platz und fügen Sie die Aufgabe erneut hinzu.</translation>
        </message>
        <message>
            <source>The finished output could not be put in place as %1: %2. The whole output is kept as %3.</source>
            <translation>Die fertige Ausgabe ließ sich nicht als %1 ablegen: %2. Die ganze Ausgabe bleibt als %3 erhalten.</translation>
        </message>
        <message>
            <source>The timeline cannot be output losslessly: its clips differ in their stream parameters, so they cannot be joined without converting. Choose a profile that converts.</source>
            <translation>Die Zeitleiste kann nicht verlustfrei ausgegeben werden: Ihre Clips unterscheiden sich in ihren Stream-Parametern und lassen sich daher nicht ohne Umwandlung verbinden. Wählen Sie ein Profil, das umwandelt.</translation>
        </message>
        <message>
            <source>the source %1 ended at byte %2 of its %3: it is damaged or cut short</source>
            <translation>die Quelle %1 endete bei Byte %2 ihrer %3: Sie ist beschädigt oder abgeschnitten</translation>
        </message>
        <message>
            <source>the source</source>
            <translation>der Quelle</translation>
        </message>
        <message>
            <source>the sound of %1 is in a codec this program does not know%2: it can't be copied, choose a profile that converts</source>
            <translation>der Ton von %1 ist in einem Codec, den dieses Programm nicht kennt%2: Er lässt sich nicht kopieren, wählen Sie ein Profil, das umwandelt</translation>
        </message>
        <message>
            <source>the subtitles of %1 are in a codec this program does not know%2: they can't be copied, choose a profile that converts</source>
            <translation>die Untertitel von %1 sind in einem Codec, den dieses Programm nicht kennt%2: Sie lassen sich nicht kopieren, wählen Sie ein Profil, das umwandelt</translation>
        </message>
        <message>
            <source>the pictures of %1 are in a codec this program does not know%2: they can't be copied, choose a profile that converts</source>
            <translation>die Bilder von %1 sind in einem Codec, den dieses Programm nicht kennt%2: Sie lassen sich nicht kopieren, wählen Sie ein Profil, das umwandelt</translation>
        </message>
        <message>
            <source>the output %1 holds no pictures and no sound</source>
            <translation>die Ausgabe %1 enthält weder Bilder noch Ton</translation>
        </message>
        <message>
            <source>the output %1 holds no pictures</source>
            <translation>die Ausgabe %1 enthält keine Bilder</translation>
        </message>
        <message>
            <source>the output %1 holds no sound</source>
            <translation>die Ausgabe %1 enthält keinen Ton</translation>
        </message>
        <message>
            <source>pictures</source>
            <translation>Bilder</translation>
        </message>
        <message>
            <source>sound</source>
            <translation>Ton</translation>
        </message>
        <message>
            <source>subtitles</source>
            <translation>Untertitel</translation>
        </message>
        <message>
            <source>data</source>
            <translation>Daten</translation>
        </message>
        <message>
            <source>the output %1 lacks its track %2 (%3): a track it was to keep is missing</source>
            <translation>der Ausgabe %1 fehlt ihre Spur %2 (%3): Eine Spur, die sie behalten sollte, fehlt</translation>
        </message>
        <message>
            <source>track %1 of the output %2 (%3) lacks its language %4</source>
            <translation>Spur %1 der Ausgabe %2 (%3) fehlt ihre Sprache %4</translation>
        </message>
        <message>
            <source>track %1 of the output %2 (%3) lacks its title “%4”</source>
            <translation>Spur %1 der Ausgabe %2 (%3) fehlt ihr Titel „%4“</translation>
        </message>
        <message>
            <source>the output %1 lacks its chapter %2 “%3” at %4 s</source>
            <translation>der Ausgabe %1 fehlt ihr Kapitel %2 „%3“ bei %4 s</translation>
        </message>
        <message>
            <source>the output %1 lacks its source's timecode %2</source>
            <translation>der Ausgabe %1 fehlt der Timecode %2 ihrer Quelle</translation>
        </message>
        <message>
            <source>the output %1 holds a track it was not to keep: track %2 (%3)</source>
            <translation>die Ausgabe %1 enthält eine Spur, die sie nicht behalten sollte: Spur %2 (%3)</translation>
        </message>
        <message>
            <source>the output %1 holds a chapter it was not to keep: “%2” at %3 s</source>
            <translation>die Ausgabe %1 enthält ein Kapitel, das sie nicht behalten sollte: „%2“ bei %3 s</translation>
        </message>
        <message>
            <source>the output %1 holds a timecode track it was not to keep</source>
            <translation>die Ausgabe %1 enthält eine Timecode-Spur, die sie nicht behalten sollte</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of sound of the %3 s %4 gave: it is cut short</source>
            <translation>die Ausgabe %1 enthält %2 s Ton der %3 s, die %4 lieferte: Sie ist abgeschnitten</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of pictures of the %3 s %4 gave: it is cut short</source>
            <translation>die Ausgabe %1 enthält %2 s Bilder der %3 s, die %4 lieferte: Sie ist abgeschnitten</translation>
        </message>
        <message>
            <source>clip %1 of the output %2 holds %3 pictures where %4 were planned: it runs too long</source>
            <translation>Clip %1 der Ausgabe %2 enthält %3 Bilder, wo %4 geplant waren: Er ist zu lang</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 holds no sound</source>
            <translation>Tonspur %1 von Clip %2 der Ausgabe %3 enthält keinen Ton</translation>
        </message>
        <message>
            <source>subtitle track %1 of clip %2 of the output %3 holds %4 of its %5 cues: it is cut short</source>
            <translation>Untertitelspur %1 von Clip %2 der Ausgabe %3 enthält %4 ihrer %5 Untertitel: Sie ist abgeschnitten</translation>
        </message>
        <message>
            <source>subtitle track %1 of clip %2 of the output %3 holds %4 cues where %5 were planned: it holds cues it was not to keep</source>
            <translation>Untertitelspur %1 von Clip %2 der Ausgabe %3 enthält %4 Untertitel, geplant waren %5: Sie enthält Untertitel, die sie nicht behalten sollte</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 lasts %4 s of the %5 s planned: it is cut short</source>
            <translation>Tonspur %1 von Clip %2 der Ausgabe %3 dauert %4 s der geplanten %5 s: Sie ist abgeschnitten</translation>
        </message>
        <message>
            <source>the sound of clip %1 of the output %2 lasts %3 s of the %4 s planned: it is cut short</source>
            <translation>der Ton von Clip %1 der Ausgabe %2 dauert %3 s der geplanten %4 s: Er ist abgeschnitten</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 lies %4 s earlier against its pictures than in %5: sound and pictures are out of step</source>
            <translation>Tonspur %1 von Clip %2 der Ausgabe %3 liegt %4 s früher zu ihren Bildern als in %5: Ton und Bild laufen auseinander</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 lies %4 s later against its pictures than in %5: sound and pictures are out of step</source>
            <translation>Tonspur %1 von Clip %2 der Ausgabe %3 liegt %4 s später zu ihren Bildern als in %5: Ton und Bild laufen auseinander</translation>
        </message>
        <message>
            <source>subtitle track %1 of clip %2 of the output %3 holds none of its cues</source>
            <translation>Untertitelspur %1 von Clip %2 der Ausgabe %3 enthält keinen ihrer Untertitel</translation>
        </message>
        <message>
            <source>a subtitle cue of clip %1 of the output %2 (track %3, planned %4 s into the clip) lies %5 s earlier than planned: subtitles and pictures are out of step</source>
            <translation>ein Untertitel von Clip %1 der Ausgabe %2 (Spur %3, geplant %4 s nach Beginn des Clips) liegt %5 s früher als geplant: Untertitel und Bild laufen auseinander</translation>
        </message>
        <message>
            <source>a subtitle cue of clip %1 of the output %2 (track %3, planned %4 s into the clip) lies %5 s later than planned: subtitles and pictures are out of step</source>
            <translation>ein Untertitel von Clip %1 der Ausgabe %2 (Spur %3, geplant %4 s nach Beginn des Clips) liegt %5 s später als geplant: Untertitel und Bild laufen auseinander</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of sound of the %3 s %4 gave: it runs too long</source>
            <translation>die Ausgabe %1 enthält %2 s Ton der %3 s, die %4 lieferte: Sie ist zu lang</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of pictures of the %3 s %4 gave: it runs too long</source>
            <translation>die Ausgabe %1 enthält %2 s Bilder der %3 s, die %4 lieferte: Sie ist zu lang</translation>
        </message>
        <message>
            <source>the sound of the output %1 lies %2 s later against its pictures than in %3: sound and pictures are out of step</source>
            <translation>der Ton der Ausgabe %1 liegt gegenüber ihren Bildern %2 s später als in %3: Ton und Bild laufen auseinander</translation>
        </message>
        <message>
            <source>the sound of the output %1 lies %2 s earlier against its pictures than in %3: sound and pictures are out of step</source>
            <translation>der Ton der Ausgabe %1 liegt gegenüber ihren Bildern %2 s früher als in %3: Ton und Bild laufen auseinander</translation>
        </message>
        <message>
            <source>the file %1 was changed after the task was checked: add the task again so that it is checked anew</source>
            <translation>die Datei %1 wurde geändert, nachdem die Aufgabe geprüft wurde: Fügen Sie die Aufgabe erneut hinzu, damit sie neu geprüft wird</translation>
        </message>
        <message>
            <source>there was not enough memory for the work: close other programs and start the task again</source>
            <translation>für die Arbeit war nicht genug Arbeitsspeicher frei: Schließen Sie andere Programme und starten Sie die Aufgabe erneut</translation>
        </message>
        <message>
            <source>the finished output %1 can't be read back to check it</source>
            <translation>die fertige Ausgabe %1 lässt sich zur Prüfung nicht zurücklesen</translation>
        </message>
        <message>
            <source>the pictures are to be shown turned by %1°, which a %2 file can't say: remux to MP4 or MOV, or convert the clip</source>
            <translation>die Bilder sollen um %1° gedreht gezeigt werden, was eine %2-Datei nicht angeben kann: Verpacken Sie sie in MP4 oder MOV, oder wandeln Sie den Clip um</translation>
        </message>
        <message>
            <source>the output %1 was taken away from under its working name %2 while it was written: nothing is put in place</source>
            <translation>die Ausgabe %1 wurde unter ihrem Arbeitsnamen %2 weggenommen, während sie geschrieben wurde: Nichts wird abgelegt</translation>
        </message>
        <message>
            <source>it is not a regular file (a pipe, a device or a socket), which cannot be read as a media file</source>
            <translation>sie ist keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Socket) und kann nicht als Mediendatei gelesen werden</translation>
        </message>
        <message>
            <source>its data is damaged or not what its format states</source>
            <translation>ihre Daten sind beschädigt oder nicht so, wie ihr Format angibt</translation>
        </message>
        <message>
            <source>its data ended too early</source>
            <translation>ihre Daten endeten zu früh</translation>
        </message>
        <message>
            <source>this program can&apos;t handle the way it is made</source>
            <translation>dieses Programm kann mit ihrer Machart nicht umgehen</translation>
        </message>
        <message>
            <source>its settings don&apos;t fit together</source>
            <translation>ihre Einstellungen passen nicht zusammen</translation>
        </message>
        <message>
            <source>error %1</source>
            <translation>Fehler %1</translation>
        </message>
        <message>
            <source>a step of the work (%1) failed</source>
            <translation>ein Arbeitsschritt (%1) ist fehlgeschlagen</translation>
        </message>
        <message>
            <source>the source could not be opened</source>
            <translation>die Quelle ließ sich nicht öffnen</translation>
        </message>
        <message>
            <source>the source could not be read</source>
            <translation>die Quelle ließ sich nicht lesen</translation>
        </message>
        <message>
            <source>the pictures could not be decoded</source>
            <translation>die Bilder ließen sich nicht dekodieren</translation>
        </message>
        <message>
            <source>the sound could not be decoded</source>
            <translation>der Ton ließ sich nicht dekodieren</translation>
        </message>
        <message>
            <source>the pictures could not be encoded</source>
            <translation>die Bilder ließen sich nicht kodieren</translation>
        </message>
        <message>
            <source>the sound could not be encoded</source>
            <translation>der Ton ließ sich nicht kodieren</translation>
        </message>
        <message>
            <source>the pictures could not be converted</source>
            <translation>die Bilder ließen sich nicht umwandeln</translation>
        </message>
        <message>
            <source>the sound could not be converted</source>
            <translation>der Ton ließ sich nicht umwandeln</translation>
        </message>
        <message>
            <source>the output could not be begun</source>
            <translation>die Ausgabe ließ sich nicht beginnen</translation>
        </message>
        <message>
            <source>the output could not be written</source>
            <translation>die Ausgabe ließ sich nicht schreiben</translation>
        </message>
        <message>
            <source>the output could not be finished</source>
            <translation>die Ausgabe ließ sich nicht abschließen</translation>
        </message>
        <message>
            <source>the compressed data could not be rewritten for the copy</source>
            <translation>die komprimierten Daten ließen sich für die Kopie nicht umschreiben</translation>
        </message>
        <message>
            <source>the file %1 holds no sound</source>
            <translation>die Datei %1 enthält keinen Ton</translation>
        </message>
        <message>
            <source>the disc could not be authored</source>
            <translation>die Disc ließ sich nicht erstellen</translation>
        </message>
        <message>
            <source>the edit description %1 was written by a newer version of this program (version %2): add the task again</source>
            <translation>die Schnittbeschreibung %1 stammt von einer neueren Version dieses Programms (Version %2): fügen Sie die Aufgabe erneut hinzu</translation>
        </message>
        <message>
            <source>the edit description %1 holds no clip</source>
            <translation>die Schnittbeschreibung %1 enthält keinen Clip</translation>
        </message>
        <message>
            <source>the edit description %1 is damaged: add the task again</source>
            <translation>die Schnittbeschreibung %1 ist beschädigt: fügen Sie die Aufgabe erneut hinzu</translation>
        </message>
        <message>
            <source>the disc project %1 is damaged: line %2 is not a setting</source>
            <translation>das Disc-Projekt %1 ist beschädigt: Zeile %2 ist keine Einstellung</translation>
        </message>
        <message>
            <source>the disc project %1 has a setting this program does not know, &quot;%2&quot; (line %3)</source>
            <translation>das Disc-Projekt %1 hat eine Einstellung, die dieses Programm nicht kennt, „%2“ (Zeile %3)</translation>
        </message>
        <message>
            <source>the disc project %1 has a chapter mark that is no time within a title (line %2)</source>
            <translation>das Disc-Projekt %1 hat eine Kapitelmarke, die keine Zeit innerhalb eines Titels ist (Zeile %2)</translation>
        </message>
        <message>
            <source>the disc project %1 has %2 titles, and a disc holds at most %3</source>
            <translation>das Disc-Projekt %1 hat %2 Titel, eine Disc fasst aber höchstens %3</translation>
        </message>
        <message>
            <source>the disc project %1 names no output folder or no title</source>
            <translation>das Disc-Projekt %1 nennt keinen Ausgabeordner oder keinen Titel</translation>
        </message>
        <message>
            <source>%1 is a link: the disc is not written through it, and nothing it leads to is changed. Choose another output folder or remove the link.</source>
            <translation>%1 ist eine Verknüpfung: Die Disc wird nicht durch sie geschrieben, und nichts, worauf sie zeigt, wird geändert. Wählen Sie einen anderen Ausgabeordner oder entfernen Sie die Verknüpfung.</translation>
        </message>
        <message>
            <source>%1 is there as something other than a folder: it is left as it is. Choose another output folder.</source>
            <translation>%1 ist vorhanden, aber kein Ordner: Es bleibt, wie es ist. Wählen Sie einen anderen Ausgabeordner.</translation>
        </message>
        <message>
            <source>%1 holds files that are not a disc: they are left as they are. Choose another output folder.</source>
            <translation>%1 enthält Dateien, die keine Disc sind: Sie bleiben, wie sie sind. Wählen Sie einen anderen Ausgabeordner.</translation>
        </message>
        <message>
            <source>the program %1, which the work needs, is not installed</source>
            <translation>das Programm %1, das für die Arbeit nötig ist, ist nicht installiert</translation>
        </message>
        <message>
            <source>the program %1 could not be started: %2</source>
            <translation>das Programm %1 ließ sich nicht starten: %2</translation>
        </message>
        <message>
            <source>the program %1 failed (exit code %2)</source>
            <translation>das Programm %1 ist gescheitert (Exit-Code %2)</translation>
        </message>
        <message>
            <source>the program %1 broke down (signal %2)</source>
            <translation>das Programm %1 ist abgestürzt (Signal %2)</translation>
        </message>
        <message>
            <source>the program %1 ended, and how could not be told</source>
            <translation>das Programm %1 endete auf unbekannte Weise</translation>
        </message>
        <message>
            <source>the text of a text layer is too large to draw (%1 × %2 pixels, at most %3 on a side): make it smaller</source>
            <translation>der Text einer Textebene ist zu groß zum Zeichnen (%1 × %2 Pixel, höchstens %3 je Seite): machen Sie ihn kleiner</translation>
        </message>
        <message>
            <source>%1: %2</source>
            <translation>%1: %2</translation>
        </message>
        <message>
            <source>the program met a fault of its own (%1): please send its log to us</source>
            <translation>das Programm ist auf einen eigenen Fehler gestoßen (%1): Bitte senden Sie uns sein Protokoll</translation>
        </message>
        <message>
            <source>the timeline %1 names timelines as its clips too many deep to be copied losslessly</source>
            <translation>die Zeitleiste %1 nennt Zeitleisten als ihre Clips zu viele Ebenen tief, um verlustfrei kopiert zu werden</translation>
        </message>
        <message>
            <source>the timeline %1 is a clip of another timeline with a trim of its own: a lossless copy takes it only whole</source>
            <translation>die Zeitleiste %1 ist ein Clip einer anderen Zeitleiste mit einem eigenen Zuschnitt: eine verlustfreie Kopie übernimmt sie nur ganz</translation>
        </message>
        <message>
            <source>the timeline %1 holds no clip to write</source>
            <translation>die Zeitleiste %1 enthält keinen Clip, der geschrieben werden könnte</translation>
        </message>
        <message>
            <source>a timeline is copied losslessly with its clips&apos; own trims: the task&apos;s range of %1 s from %2 s is not taken</source>
            <translation>eine Zeitleiste wird mit den eigenen Zuschnitten ihrer Clips verlustfrei kopiert: der Bereich der Aufgabe von %1 s ab %2 s wird nicht übernommen</translation>
        </message>
        <message>
            <source>a timeline is copied losslessly with its clips&apos; own trims: the task&apos;s range from %1 s to the end is not taken</source>
            <translation>eine Zeitleiste wird mit den eigenen Zuschnitten ihrer Clips verlustfrei kopiert: der Bereich der Aufgabe von %1 s bis zum Ende wird nicht übernommen</translation>
        </message>
        <message>
            <source>the timecode could not be written into the output</source>
            <translation>der Timecode ließ sich nicht in die Ausgabe schreiben</translation>
        </message>
        <message>
            <source>the job makes more output files than it can keep track of: %1 is not written</source>
            <translation>die Aufgabe erzeugt mehr Ausgabedateien, als sie verfolgen kann: %1 wird nicht geschrieben</translation>
        </message>
        <message>
            <source>the trim range starts at %1 s, which is not before the end of the file %2 at %3 s</source>
            <translation>der Zuschnittbereich beginnt bei %1 s, also nicht vor dem Ende der Datei %2 bei %3 s</translation>
        </message>
        <message>
            <source>a frame of the AAC sound holds %1 bytes, more than the ADTS header the output&apos;s container needs can state: choose MP4, MOV or MKV, or a profile that converts the sound</source>
            <translation>ein Rahmen des AAC-Tons umfasst %1 Bytes, mehr als der ADTS-Kopf angeben kann, den der Container der Ausgabe braucht: Wählen Sie MP4, MOV oder MKV oder ein Profil, das den Ton umwandelt</translation>
        </message>
        <message>
            <source>the AAC sound (object type %1, %2 Hz) can&apos;t be written with the ADTS headers the output&apos;s container needs: choose MP4, MOV or MKV, or a profile that converts the sound</source>
            <translation>der AAC-Ton (Objekttyp %1, %2 Hz) lässt sich nicht mit den ADTS-Köpfen schreiben, die der Container der Ausgabe braucht: Wählen Sie MP4, MOV oder MKV oder ein Profil, das den Ton umwandelt</translation>
        </message>
        <message>
            <source>no container format here fits the output %1: give it another extension or choose a profile with a container</source>
            <translation>kein Containerformat hier passt zur Ausgabe %1: Geben Sie ihr eine andere Endung oder wählen Sie ein Profil mit einem Container</translation>
        </message>
        <message>
            <source>the TiVo recording %1 can&apos;t be read with this TiVo media access key: check the key</source>
            <translation>die TiVo-Aufnahme %1 lässt sich mit diesem TiVo-Medienzugangsschlüssel nicht lesen: Prüfen Sie den Schlüssel</translation>
        </message>
        <message>
            <source>the conversion worker could not be started</source>
            <translation>das Umwandlungsprogramm ließ sich nicht starten</translation>
        </message>
        <message>
            <source>the conversion worker stopped unexpectedly: it was ended by signal %1</source>
            <translation>das Umwandlungsprogramm hat unerwartet aufgehört: Es wurde durch Signal %1 beendet</translation>
        </message>
        <message>
            <source>the conversion worker ended without finishing the job</source>
            <translation>das Umwandlungsprogramm hat geendet, ohne den Auftrag fertigzustellen</translation>
        </message>
        <message>
            <source>the conversion worker could not start the job</source>
            <translation>das Umwandlungsprogramm konnte den Auftrag nicht beginnen</translation>
        </message>
        <message>
            <source>the conversion worker ended without finishing the job (exit code %1)</source>
            <translation>das Umwandlungsprogramm hat geendet, ohne den Auftrag fertigzustellen (Exit-Code %1)</translation>
        </message>
        <message>
            <source>the conversion worker could not start the job (exit code %1)</source>
            <translation>das Umwandlungsprogramm konnte den Auftrag nicht beginnen (Exit-Code %1)</translation>
        </message>
        <message>
            <source>the conversion engine takes no more than %1 tasks in one run: restart the program to convert more</source>
            <translation>die Umwandlung nimmt in einem Lauf nicht mehr als %1 Aufgaben an: Starten Sie das Programm neu, um mehr umzuwandeln</translation>
        </message>
        <message>
            <source>the task has already ended</source>
            <translation>die Aufgabe ist bereits beendet</translation>
        </message>
        <message>
            <source>the work was cancelled</source>
            <translation>die Arbeit wurde abgebrochen</translation>
        </message>
        <message>
            <source>%1 lies on a disk that can only be read</source>
            <translation>%1 liegt auf einem schreibgeschützten Datenträger</translation>
        </message>
    </context>
    <context>
        <name>MediaShowImageDelegate</name>
        <message>
            <source>Missing</source>
            <translation>Fehlt</translation>
        </message>
    </context>
    <context>
        <name>MediaShowDetailsDelegate</name>
        <message>
            <source>Missing</source>
            <translation>Fehlt</translation>
        </message>
    </context>
    <context>
        <name>CMediaSrcSerializer</name>
        <message>
            <source>a folder now stands in the place of the file</source>
            <translation>an der Stelle der Datei steht jetzt ein Ordner</translation>
        </message>
        <message>
            <source>a pipe, a device or a socket now stands in the place of the file</source>
            <translation>an der Stelle der Datei steht jetzt eine Pipe, ein Gerät oder ein Socket</translation>
        </message>
        <message>
            <source>the file was changed after it was imported (its size or time differs)</source>
            <translation>die Datei wurde nach dem Import geändert (ihre Größe oder Zeit weicht ab)</translation>
        </message>
        <message>
            <source>its record in the library is incomplete</source>
            <translation>ihr Eintrag in der Bibliothek ist unvollständig</translation>
        </message>
        <message>
            <source>the file can no longer be read as the clip imported: %1</source>
            <translation>die Datei lässt sich nicht mehr als der importierte Clip lesen: %1</translation>
        </message>
        <message>
            <source>the library file is damaged from item %1 on: the items after it could not be read</source>
            <translation>die Bibliotheksdatei ist ab Eintrag %1 beschädigt: die Einträge danach konnten nicht gelesen werden</translation>
        </message>
        <message>
            <source> (the file was kept as %1)</source>
            <translation> (die Datei wurde als %1 aufbewahrt)</translation>
        </message>
        <message>
            <source>%1: damaged from item %2 on; the items after it could not be read</source>
            <translation>%1: ab Eintrag %2 beschädigt; die Einträge danach konnten nicht gelesen werden</translation>
        </message>
        <message>
            <source>the file is empty</source>
            <translation>die Datei ist leer</translation>
        </message>
        <message>
            <source>it is not a media library of this program, or it is damaged</source>
            <translation>sie ist keine Mediathek dieses Programms oder sie ist beschädigt</translation>
        </message>
    </context>
    <context>
        <name>CYoutubeVideoInfo</name>
        <message>
            <source>Title</source>
            <translation>Titel</translation>
        </message>
        <message>
            <source>Tag</source>
            <translation>Schlagwort</translation>
        </message>
        <message>
            <source>Description</source>
            <translation>Beschreibung</translation>
        </message>
    </context>
    <context>
        <name>ShownLocale</name>
        <message>
            <source>C</source>
            <comment>locale of the shown language</comment>
            <translation>de_DE</translation>
        </message>
    </context>
    <context>
        <name>ProfileMap</name>
        <message>
            <source>original</source>
            <translation>Original</translation>
        </message>
        <message>
            <source>auto</source>
            <translation>automatisch</translation>
        </message>
        <message>
            <source>Mono</source>
            <translation>Mono</translation>
        </message>
        <message>
            <source>Stereo</source>
            <translation>Stereo</translation>
        </message>
        <message>
            <source>5.1 Channels</source>
            <translation>5.1 Kanäle</translation>
        </message>
        <message>
            <source>7.1 Channels</source>
            <translation>7.1 Kanäle</translation>
        </message>
        <message>
            <source>high quality</source>
            <translation>hohe Qualität</translation>
        </message>
        <message>
            <source>medium quality</source>
            <translation>mittlere Qualität</translation>
        </message>
        <message>
            <source>low quality</source>
            <translation>niedrige Qualität</translation>
        </message>
    </context>
    <context>
        <name>ProfileCatalogue</name>
        <message>
            <source>MP4 Video (H.264)</source>
            <translation>MP4-Video (H.264)</translation>
        </message>
        <message>
            <source>MP4 Video (HEVC)</source>
            <translation>MP4-Video (HEVC)</translation>
        </message>
        <message>
            <source>MOV Video (H.264)</source>
            <translation>MOV-Video (H.264)</translation>
        </message>
        <message>
            <source>MKV Video (H.264)</source>
            <translation>MKV-Video (H.264)</translation>
        </message>
        <message>
            <source>AVI Video (MPEG-4)</source>
            <translation>AVI-Video (MPEG-4)</translation>
        </message>
        <message>
            <source>AVI Video (Xvid)</source>
            <translation>AVI-Video (Xvid)</translation>
        </message>
        <message>
            <source>WMV Video</source>
            <translation>WMV-Video</translation>
        </message>
        <message>
            <source>FLV Video</source>
            <translation>FLV-Video</translation>
        </message>
        <message>
            <source>WebM Video (VP8)</source>
            <translation>WebM-Video (VP8)</translation>
        </message>
        <message>
            <source>WebM Video (VP9)</source>
            <translation>WebM-Video (VP9)</translation>
        </message>
        <message>
            <source>MPEG-1 Video</source>
            <translation>MPEG-1-Video</translation>
        </message>
        <message>
            <source>MPEG-2 Video (PS)</source>
            <translation>MPEG-2-Video (PS)</translation>
        </message>
        <message>
            <source>MPEG-2 Video (TS)</source>
            <translation>MPEG-2-Video (TS)</translation>
        </message>
        <message>
            <source>3GP Video</source>
            <translation>3GP-Video</translation>
        </message>
        <message>
            <source>3G2 Video</source>
            <translation>3G2-Video</translation>
        </message>
        <message>
            <source>OGV Video (Theora)</source>
            <translation>OGV-Video (Theora)</translation>
        </message>
        <message>
            <source>ASF Video (MPEG-4)</source>
            <translation>ASF-Video (MPEG-4)</translation>
        </message>
        <message>
            <source>DV Video</source>
            <translation>DV-Video</translation>
        </message>
        <message>
            <source>HD MP4 Video (1080p)</source>
            <translation>HD-MP4-Video (1080p)</translation>
        </message>
        <message>
            <source>HD MP4 Video (720p)</source>
            <translation>HD-MP4-Video (720p)</translation>
        </message>
        <message>
            <source>HD MKV Video (1080p)</source>
            <translation>HD-MKV-Video (1080p)</translation>
        </message>
        <message>
            <source>HD MOV Video (1080p)</source>
            <translation>HD-MOV-Video (1080p)</translation>
        </message>
        <message>
            <source>HD AVCHD Video (M2TS)</source>
            <translation>HD-AVCHD-Video (M2TS)</translation>
        </message>
        <message>
            <source>HD TS Video (MPEG-2)</source>
            <translation>HD-TS-Video (MPEG-2)</translation>
        </message>
        <message>
            <source>HD WMV Video (720p)</source>
            <translation>HD-WMV-Video (720p)</translation>
        </message>
        <message>
            <source>4K MP4 Video (HEVC)</source>
            <translation>4K-MP4-Video (HEVC)</translation>
        </message>
        <message>
            <source>HD WebM Video (VP9)</source>
            <translation>HD-WebM-Video (VP9)</translation>
        </message>
        <message>
            <source>MP3 Audio</source>
            <translation>MP3-Audio</translation>
        </message>
        <message>
            <source>AAC Audio (M4A)</source>
            <translation>AAC-Audio (M4A)</translation>
        </message>
        <message>
            <source>AAC Audio (ADTS)</source>
            <translation>AAC-Audio (ADTS)</translation>
        </message>
        <message>
            <source>WAV Audio</source>
            <translation>WAV-Audio</translation>
        </message>
        <message>
            <source>FLAC Audio</source>
            <translation>FLAC-Audio</translation>
        </message>
        <message>
            <source>OGG Audio (Vorbis)</source>
            <translation>OGG-Audio (Vorbis)</translation>
        </message>
        <message>
            <source>Opus Audio</source>
            <translation>Opus-Audio</translation>
        </message>
        <message>
            <source>WMA Audio</source>
            <translation>WMA-Audio</translation>
        </message>
        <message>
            <source>AC3 Audio</source>
            <translation>AC3-Audio</translation>
        </message>
        <message>
            <source>AIFF Audio</source>
            <translation>AIFF-Audio</translation>
        </message>
        <message>
            <source>Apple Lossless Audio (M4A)</source>
            <translation>Apple-Lossless-Audio (M4A)</translation>
        </message>
        <message>
            <source>MP2 Audio</source>
            <translation>MP2-Audio</translation>
        </message>
        <message>
            <source>Game Consoles</source>
            <translation>Spiel­konsolen</translation>
        </message>
        <message>
            <source>TVs and Players</source>
            <translation>Fernseher und Player</translation>
        </message>
        <message>
            <source>Phones</source>
            <translation>Handys</translation>
        </message>
        <message>
            <source>Editing Programs</source>
            <translation>Schnitt­programme</translation>
        </message>
        <message>
            <source>QuickTime Movie</source>
            <translation>QuickTime-Film</translation>
        </message>
        <message>
            <source>Lossless Codecs</source>
            <translation>Verlust­freie Codecs</translation>
        </message>
        <message>
            <source>Same as Source</source>
            <translation>Wie die Quelle</translation>
        </message>
        <message>
            <source>Lossless MKV</source>
            <translation>Verlust­freies MKV</translation>
        </message>
        <message>
            <source>Lossless MP4</source>
            <translation>Verlust­freies MP4</translation>
        </message>
        <message>
            <source>Lossless TS</source>
            <translation>Verlust­freies TS</translation>
        </message>
    </context>
    <context>
        <name>VMFrameSelectView</name>
        <message>
            <source>VMFrameSelectView</source>
            <translation>VMFrameSelectView</translation>
        </message>
        <message>
            <source>PreFrame</source>
            <translation>Vorheriges Bild</translation>
        </message>
        <message>
            <source>NextFrame</source>
            <translation>Nächstes Bild</translation>
        </message>
        <message>
            <source>Click to seek to this frame</source>
            <translation>Klicken, um zu diesem Bild zu springen</translation>
        </message>
    </context>
    <context>
        <name>VMPreviewPlayer</name>
        <message>
            <source>VMPreviewPlayer</source>
            <translation>VMPreviewPlayer</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Stopp</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Wiedergabe</translation>
        </message>
    </context>
</TS>
