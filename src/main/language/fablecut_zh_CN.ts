<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>AboutDialog</source>
            <translation>关于</translation>
        </message>
        <message>
            <source>Warning: This program is protected by copyright law and international treaties. Unauthorized reproduction or distribution of it, or of any portion of it, may result in severe civil and criminal penalties.</source>
            <translation>警告：本程序受版权法和国际条约保护。未经授权复制或分发本程序或其任何部分，可能导致严重的民事和刑事处罚。</translation>
        </message>
        <message>
            <source>Version:</source>
            <translation>版本：</translation>
        </message>
    </context>
    <context>
        <name>CProductUpdate</name>
        <message>
            <source>The update check failed: %1</source>
            <translation>检查更新失败：%1</translation>
        </message>
        <message>
            <source>The update check failed: the update service gave no version.</source>
            <translation>检查更新失败：更新服务未给出版本。</translation>
        </message>
        <message>
            <source>Version %1 is available; this is version %2.</source>
            <translation>已有新版本 %1；当前版本为 %2。</translation>
        </message>
        <message>
            <source>This is the newest version (%1).</source>
            <translation>这是最新版本（%1）。</translation>
        </message>
        <message>
            <source>No update service is configured for this program.</source>
            <translation>本程序未配置更新服务。</translation>
        </message>
        <message>
            <source>the update address is not valid.</source>
            <translation>更新地址无效。</translation>
        </message>
        <message>
            <source>Checking for updates...</source>
            <translation>正在检查更新...</translation>
        </message>
    </context>
    <context>
        <name>FMDMediaTreeModel</name>
        <message>
            <source>Name</source>
            <comment>名称</comment>
            <translation>名称</translation>
        </message>
        <message>
            <source>Duration</source>
            <comment>持续时间</comment>
            <translation>持续时间</translation>
        </message>
        <message>
            <source>Size</source>
            <comment>大小</comment>
            <translation>大小</translation>
        </message>
        <message>
            <source>Date</source>
            <comment>日期</comment>
            <translation>日期</translation>
        </message>
        <message>
            <source>Type</source>
            <comment>类型</comment>
            <translation>类型</translation>
        </message>
        <message>
            <source>Name: </source>
            <comment>名称：</comment>
            <translation>名称：</translation>
        </message>
        <message>
            <source>Type: </source>
            <comment>类型：</comment>
            <translation>类型：</translation>
        </message>
        <message>
            <source>Size: </source>
            <comment>大小：</comment>
            <translation>大小：</translation>
        </message>
        <message>
            <source>Duration: </source>
            <comment>时长：</comment>
            <translation>时长：</translation>
        </message>
        <message>
            <source>Date: </source>
            <comment>日期：</comment>
            <translation>日期：</translation>
        </message>
        <message>
            <source>The file no longer exists: %1</source>
            <translation>文件已不存在：%1</translation>
        </message>
    </context>
    <context>
        <name>FMDMediaTreeView</name>
        <message>
            <source>&amp;Play</source>
            <comment>播放</comment>
            <translation>播放(&amp;P)</translation>
        </message>
        <message>
            <source>&amp;Find Target</source>
            <comment>打开所在文件夹</comment>
            <translation>打开所在文件夹(&amp;F)</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <comment>删除</comment>
            <translation>删除(&amp;D)</translation>
        </message>
        <message>
            <source>&amp;Rename</source>
            <comment>重命名</comment>
            <translation>重命名(&amp;R)</translation>
        </message>
        <message>
            <source>Select &amp;All</source>
            <comment>全选</comment>
            <translation>全选(&amp;A)</translation>
        </message>
        <message>
            <source>Move &amp;Up</source>
            <comment>上移</comment>
            <translation>上移(&amp;U)</translation>
        </message>
        <message>
            <source>Move Do&amp;wn</source>
            <comment>下移</comment>
            <translation>下移(&amp;W)</translation>
        </message>
    </context>
    <context>
        <name>Fablecut::MainWindow</name>
        <message>
            <source>The program ended while these conversions were running; their files were not finished:

%1

Add them to the tasks again to make them.</source>
            <translation>程序在以下转换进行时结束，它们的文件没有完成：

%1

请再次将它们加入任务以生成文件。</translation>
        </message>
        <message>
            <source>The platform services could not be created (%1).</source>
            <translation>无法创建平台服务（%1）。</translation>
        </message>
        <message>
            <source>The media libraries could not be loaded: %1</source>
            <translation>无法加载媒体库：%1</translation>
        </message>
        <message>
            <source>Init Vantrel falsed.</source>
            <translation>平台服务初始化失败。</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <comment>文件</comment>
            <translation>文件(&amp;F)</translation>
        </message>
        <message>
            <source>&amp;Tools</source>
            <comment>工具</comment>
            <translation>工具(&amp;T)</translation>
        </message>
        <message>
            <source>&amp;Language</source>
            <comment>语言</comment>
            <translation>语言(&amp;L)</translation>
        </message>
        <message>
            <source>&amp;Import Media Files</source>
            <comment>导入媒体文件</comment>
            <translation>导入媒体文件(&amp;I)</translation>
        </message>
        <message>
            <source>Import a Media &amp;Floder</source>
            <comment>导入媒体文件夹</comment>
            <translation>导入媒体文件夹(&amp;F)</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <comment>退出</comment>
            <translation>退出(&amp;X)</translation>
        </message>
        <message>
            <source>&amp;Keyboard Shortcuts</source>
            <comment>键盘快捷键</comment>
            <translation>键盘快捷键(&amp;K)</translation>
        </message>
        <message>
            <source>&amp;Update</source>
            <comment>升级</comment>
            <translation>升级(&amp;U)</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>The media library is busy loading or saving. Please import the library list again in a moment.</source>
            <translation>媒体库正在加载或保存，请稍后再导入该资源库。</translation>
        </message>
        <message>
            <source>The media library is busy loading or saving. Please export it again in a moment.</source>
            <translation>媒体库正在加载或保存，请稍后再导出。</translation>
        </message>
        <message>
            <source>The media library could not be written to "%1".</source>
            <translation>无法将媒体库写入“%1”。</translation>
        </message>
        <message>
            <source>The following %1 meida sources  load failed:%2</source>
            <translation>以下 %1 个媒体源加载失败：%2</translation>
        </message>
        <message>
            <source>Camcorder is connected. Are you ready to launch wizard now?

If you do not want to launch wizard when camcorder is connected,please open Preferences dialog and select "Others", uncheck the "Launch wizard when camcorder is connected" checkbox.</source>
            <translation>摄像机已连接。现在启动向导吗？

如果不希望在连接摄像机时启动向导，请打开首选项对话框，选择“其他”，取消勾选“连接摄像机时启动向导”。</translation>
        </message>
        <message>
            <source>The camcorder is disconnected!</source>
            <translation>摄像机已断开！</translation>
        </message>
        <message>
            <source>Some output tasks are still running, are you sure you want to quit?</source>
            <translation>仍有输出任务在运行，确定要退出吗？</translation>
        </message>
        <message>
            <source>The media library in &quot;%1&quot; is already open in another window of the program. Use that window, or close it and start the program again.</source>
            <translation>“%1”中的媒体库已在本程序的另一个窗口中打开。请使用那个窗口，或将其关闭后重新启动程序。</translation>
        </message>
        <message numerus="yes">
            <source>The timeline holds %n clip(s) with their edits. The timeline is not kept when the program ends. Are you sure you want to quit?</source>
            <translation>
                <numerusform>时间线上有 %n 个片段及其编辑。程序退出时不会保留时间线。确定要退出吗？</numerusform>
            </translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <comment>帮助</comment>
            <translation>帮助(&amp;H)</translation>
        </message>
        <message>
            <source>&amp;Preference</source>
            <comment>首选项</comment>
            <translation>首选项(&amp;P)</translation>
        </message>
        <message>
            <source>&amp;About</source>
            <comment>关于</comment>
            <translation>关于(&amp;A)</translation>
        </message>
        <message>
            <source>The media library in "%1" cannot be locked: "%2" is not a file the program can use. The program goes on, but do not start it a second time on this library while this window is open.</source>
            <translation>无法锁定“%1”中的媒体库：“%2”不是本程序可以使用的文件。程序将继续运行，但在此窗口打开期间，请勿针对此媒体库再次启动本程序。</translation>
        </message>
        <message>
            <source>The media library in "%1" is locked, but "%2" is not a file the program can use for its lock. Remove or rename it: on a network drive a second start could open this library too.</source>
            <translation>“%1”中的媒体库已锁定，但“%2”不是本程序可以用于锁定的文件。请删除或重命名它：否则在网络驱动器上，再次启动本程序也可能打开此媒体库。</translation>
        </message>
        <message>
            <source>The media library in "%1" cannot be opened: %2.</source>
            <translation>无法打开“%1”中的媒体库：%2。</translation>
        </message>
        <message numerus="yes">
            <source>Some output tasks are still running, and the timeline holds %n clip(s) with their edits. The timeline is not kept when the program ends. Are you sure you want to quit?</source>
            <translation>
                <numerusform>仍有输出任务在运行，且时间线上有 %n 个片段及其编辑。程序退出时不会保留时间线。确定要退出吗？</numerusform>
            </translation>
        </message>
        <message>
            <source>it could not be written</source>
            <translation>无法写入</translation>
        </message>
        <message>
            <source>The media library cannot be saved in &quot;%1&quot;: %2. What you import is shown until the program ends, but it is not kept for the next start.</source>
            <translation>媒体库无法保存到“%1”：%2。导入的内容在程序结束前会显示，但下次启动时不会保留。</translation>
        </message>
        <message>
            <source>Your settings could not be saved: %1. The settings saved before are kept.</source>
            <translation>无法保存您的设置：%1。之前保存的设置已保留。</translation>
        </message>
        <message>
            <source>The media library &quot;%1&quot; could not be read: %2. The library starts empty.</source>
            <translation>无法读取媒体库“%1”：%2。媒体库以空白开始。</translation>
        </message>
        <message>
            <source>The settings file &quot;%1&quot; was empty.</source>
            <translation>设置文件“%1”为空。</translation>
        </message>
        <message>
            <source>The settings file &quot;%1&quot; could not be read; it was kept as &quot;%2&quot;.</source>
            <translation>无法读取设置文件“%1”；该文件已保留为“%2”。</translation>
        </message>
        <message>
            <source>The settings file &quot;%1&quot; could not be read.</source>
            <translation>无法读取设置文件“%1”。</translation>
        </message>
        <message>
            <source>The default settings are used.</source>
            <translation>将使用默认设置。</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Import/Edit</source>
            <comment>导入/编辑</comment>
            <translation>导入/编辑</translation>
        </message>
        <message>
            <source>Output</source>
            <comment>输出</comment>
            <translation>输出</translation>
        </message>
    </context>
    <context>
        <name>ProfileNodeManager</name>
        <message>
            <source>All Rearch Results</source>
            <translation>全部搜索结果</translation>
        </message>
        <message>
            <source>Failed to Save Config File.</source>
            <translation>保存配置文件失败。</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
        <message>
            <source>The program met an unknown error.</source>
            <translation>程序遇到未知错误。</translation>
        </message>
        <message>
            <source>Do not show this message again.</source>
            <translation>不再显示此消息。</translation>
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
            <translation>开始 :  </translation>
        </message>
        <message>
            <source>End :  </source>
            <translation>结束 :  </translation>
        </message>
        <message>
            <source>Duration :  </source>
            <translation>时长 :  </translation>
        </message>
        <message>
            <source>Resize start</source>
            <translation>调整开始</translation>
        </message>
        <message>
            <source>Resize end</source>
            <translation>调整结束</translation>
        </message>
        <message>
            <source>The file no longer exists: %1</source>
            <translation>文件已不存在：%1</translation>
        </message>
        <message>
            <source>Missing: %1</source>
            <translation>缺失：%1</translation>
        </message>
    </context>
    <context>
        <name>VBaseTitleBar</name>
        <message>
            <source>Minimize</source>
            <extracomment>最小化按钮</extracomment>
            <translation>最小化</translation>
        </message>
        <message>
            <source>Close</source>
            <extracomment>关闭按钮</extracomment>
            <translation>关闭</translation>
        </message>
        <message>
            <source>Maximize</source>
            <extracomment>最大化按钮</extracomment>
            <translation>最大化</translation>
        </message>
        <message>
            <source>Restore</source>
            <extracomment>还原按钮</extracomment>
            <translation>还原</translation>
        </message>
        <message>
            <source>Help</source>
            <extracomment>帮助按钮</extracomment>
            <translation>帮助</translation>
        </message>
        <message>
            <source>Preference</source>
            <extracomment>设置按钮</extracomment>
            <translation>首选项</translation>
        </message>
    </context>
    <context>
        <name>VCamcorderDialog</name>
        <message>
            <source>No camcorder is connected</source>
            <translation>未连接摄像机</translation>
        </message>
        <message>
            <source>Camcorder</source>
            <translation>摄像机</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>上一步</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>下一步</translation>
        </message>
        <message>
            <source>Start</source>
            <translation>开始</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>VCamcorderDialog</source>
            <translation>摄像机</translation>
        </message>
        <message>
            <source>Please select a camcorder first.</source>
            <translation>请先选择一台摄像机。</translation>
        </message>
        <message>
            <source>This camcorder does not contain any video file,
please select another camcorder.</source>
            <translation>此摄像机不包含任何视频文件，
请选择其他摄像机。</translation>
        </message>
        <message>
            <source>The camcorder is disconnected!</source>
            <translation>摄像机已断开连接！</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceAccelerate</name>
        <message>
            <source>GPU Encode acceleration</source>
            <translation>GPU 编码加速</translation>
        </message>
        <message>
            <source>Enable NVIDIA CUDA acceleration</source>
            <translation>启用 NVIDIA CUDA 加速</translation>
        </message>
        <message>
            <source>Learn More...</source>
            <translation>了解更多...</translation>
        </message>
        <message>
            <source>Enable AMD APP acceleration</source>
            <translation>启用 AMD APP 加速</translation>
        </message>
        <message>
            <source>H264 Decoder</source>
            <translation>H264 解码器</translation>
        </message>
        <message>
            <source>CUDA Decoder</source>
            <translation>CUDA 解码器</translation>
        </message>
        <message>
            <source>Intel Decoder</source>
            <translation>Intel 解码器</translation>
        </message>
        <message>
            <source>System Decoder</source>
            <translation>系统解码器</translation>
        </message>
        <message>
            <source>Acceleration</source>
            <translation>加速</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceConvert</name>
        <message>
            <source>Convert using all cores</source>
            <translation>使用所有核心转换</translation>
        </message>
        <message>
            <source>Convert using the least core number</source>
            <translation>使用最少核心数转换</translation>
        </message>
        <message>
            <source>Customize core number:</source>
            <translation>自定义核心数：</translation>
        </message>
        <message>
            <source> Process </source>
            <translation> 个进程 </translation>
        </message>
        <message>
            <source>Maximum Simultaneous Running Processes:</source>
            <translation>最大同时运行进程数：</translation>
        </message>
        <message>
            <source>Convert</source>
            <translation>转换</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceDlg</name>
        <message>
            <source>Preference</source>
            <translation>首选项</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceGeneral</name>
        <message>
            <source>General Settings</source>
            <translation>常规设置</translation>
        </message>
        <message>
            <source>If output file exists, please select</source>
            <translation>如果输出文件已存在，请选择</translation>
        </message>
        <message>
            <source>btnGFileExists</source>
            <translation>btnGFileExists</translation>
        </message>
        <message>
            <source>Rename</source>
            <translation>重命名</translation>
        </message>
        <message>
            <source>Overwrite</source>
            <translation>覆盖</translation>
        </message>
        <message>
            <source>Skip</source>
            <translation>跳过</translation>
        </message>
        <message>
            <source>Lossless Output Mode</source>
            <translation>无损输出模式</translation>
        </message>
        <message>
            <source>btnGLosslessMode</source>
            <translation>btnGLosslessMode</translation>
        </message>
        <message>
            <source>Split from the exact frame you choose</source>
            <translation>从所选的精确帧处分割</translation>
        </message>
        <message>
            <source>Split from the next GOP</source>
            <translation>从下一个 GOP 处分割</translation>
        </message>
        <message>
            <source>General</source>
            <translation>常规</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceOthers</name>
        <message>
            <source>Snapshot</source>
            <translation>快照</translation>
        </message>
        <message>
            <source>Width:</source>
            <translation>宽度：</translation>
        </message>
        <message>
            <source>Height:</source>
            <translation>高度：</translation>
        </message>
        <message>
            <source>Original Video Size</source>
            <translation>原始视频尺寸</translation>
        </message>
        <message>
            <source>Options when camcorder is connected</source>
            <translation>连接摄像机时的选项</translation>
        </message>
        <message>
            <source>Launch wizard when camcorder is connected</source>
            <translation>连接摄像机时启动向导</translation>
        </message>
        <message>
            <source>Reset confirmation message displays</source>
            <translation>重置确认消息显示</translation>
        </message>
        <message>
            <source>Pop back up with the "Do not show this message again." information dialog</source>
            <translation>重新显示带有“不再显示此消息。”的提示对话框</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>重置</translation>
        </message>
        <message>
            <source>Others</source>
            <translation>其他</translation>
        </message>
        <message>
            <source>Reset succeeded!</source>
            <translation>重置成功！</translation>
        </message>
    </context>
    <context>
        <name>VDCPreferenceTivo</name>
        <message>
            <source>Tivo Settings</source>
            <translation>TiVo 设置</translation>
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
            <translation>效果</translation>
        </message>
        <message>
            <source>Volume Adjustment</source>
            <comment>音量调节</comment>
            <translation>音量调节</translation>
        </message>
        <message>
            <source>3D Effect</source>
            <comment>3D效果</comment>
            <translation>3D效果</translation>
        </message>
        <message>
            <source>VEditorWidget</source>
            <translation>VEditorWidget</translation>
        </message>
        <message>
            <source>Reset</source>
            <comment>重新设定</comment>
            <translation>重新设定</translation>
        </message>
        <message>
            <source>Apply to all</source>
            <comment>应用至全部</comment>
            <translation>应用至全部</translation>
        </message>
        <message>
            <source>Effects</source>
            <comment>特效</comment>
            <translation>特效</translation>
        </message>
        <message>
            <source>Volume Adjustment</source>
            <comment>音量</comment>
            <translation>音量</translation>
        </message>
        <message>
            <source>3D Effect</source>
            <comment>3D 效果</comment>
            <translation>3D 效果</translation>
        </message>
    </context>
    <context>
        <name>VIconDisplayView</name>
        <message>
            <source>&amp;Play</source>
            <comment>播放</comment>
            <translation>播放(&amp;P)</translation>
        </message>
        <message>
            <source>&amp;Find Target</source>
            <comment>打开所在文件夹</comment>
            <translation>打开所在文件夹(&amp;F)</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <comment>删除</comment>
            <translation>删除(&amp;D)</translation>
        </message>
        <message>
            <source>The file no longer exists: %1</source>
            <translation>文件已不存在：%1</translation>
        </message>
    </context>
    <context>
        <name>VImportMediaLibDialog</name>
        <message>
            <source>Importing media Library...</source>
            <extracomment>正在导入媒体库...</extracomment>
            <translation>正在导入媒体库...</translation>
        </message>
    </context>
    <context>
        <name>VResourceLib</name>
        <message>
            <source>Import</source>
            <comment>导入</comment>
            <translation>导入</translation>
        </message>
        <message>
            <source>Camcorder</source>
            <comment>摄像机</comment>
            <translation>摄像机</translation>
        </message>
        <message>
            <source>Options</source>
            <comment>选项</comment>
            <translation>选项</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <comment>名称</comment>
            <translation>名称(&amp;N)</translation>
        </message>
        <message>
            <source>&amp;Duration</source>
            <comment>持续时间</comment>
            <translation>持续时间(&amp;D)</translation>
        </message>
        <message>
            <source>&amp;File Size</source>
            <comment>文件大小</comment>
            <translation>文件大小(&amp;F)</translation>
        </message>
        <message>
            <source>D&amp;ate</source>
            <comment>日期</comment>
            <translation>日期(&amp;A)</translation>
        </message>
        <message>
            <source>&amp;Type</source>
            <comment>类型</comment>
            <translation>类型(&amp;T)</translation>
        </message>
        <message>
            <source>Select &amp;All</source>
            <comment>全选</comment>
            <translation>全选(&amp;A)</translation>
        </message>
        <message>
            <source>&amp;Delete Selected</source>
            <comment>删除所选内容</comment>
            <translation>删除所选内容(&amp;D)</translation>
        </message>
        <message>
            <source>&amp;Large Icons</source>
            <comment>大图标</comment>
            <translation>大图标(&amp;L)</translation>
        </message>
        <message>
            <source>S&amp;mall Icons</source>
            <comment>小图标</comment>
            <translation>小图标(&amp;M)</translation>
        </message>
        <message>
            <source>De&amp;tails</source>
            <comment>详细信息</comment>
            <translation>详细信息(&amp;T)</translation>
        </message>
        <message>
            <source>&amp;Import Media Library</source>
            <comment>导入资源库</comment>
            <translation>导入资源库(&amp;I)</translation>
        </message>
        <message>
            <source>&amp;Export Media Library</source>
            <comment>导出资源库</comment>
            <translation>导出资源库(&amp;E)</translation>
        </message>
        <message>
            <source>Import Media &amp;Files</source>
            <comment>导入媒体文件</comment>
            <translation>导入媒体文件(&amp;F)</translation>
        </message>
        <message>
            <source>Import a Media F&amp;older</source>
            <comment>导入媒体文件夹</comment>
            <translation>导入媒体文件夹(&amp;O)</translation>
        </message>
        <message>
            <source>&amp;Sort By</source>
            <comment>排序方式</comment>
            <translation>排序方式(&amp;S)</translation>
        </message>
        <message>
            <source>Display All Medias</source>
            <comment>全部媒体</comment>
            <translation>全部媒体</translation>
        </message>
        <message>
            <source>Display Video</source>
            <comment>视频</comment>
            <translation>视频</translation>
        </message>
        <message>
            <source>Display Audio</source>
            <comment>音频</comment>
            <translation>音频</translation>
        </message>
        <message>
            <source>Media Files (%1);;All Files (*)</source>
            <translation>媒体文件 (%1);;所有文件 (*)</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>If import a folder within the media file?</source>
            <translation>是否同时导入子文件夹中的媒体文件？</translation>
        </message>
        <message>
            <source>There's no any file in directory "%1"</source>
            <translation>文件夹“%1”中没有任何文件</translation>
        </message>
        <message>
            <source>Export media library</source>
            <translation>导出媒体库</translation>
        </message>
        <message>
            <source>Import media library</source>
            <translation>导入媒体库</translation>
        </message>
    </context>
    <context>
        <name>VSourceWorkSpace</name>
        <message>
            <source>Media Source</source>
            <comment>媒体源</comment>
            <translation>媒体源</translation>
        </message>
        <message>
            <source>Effects</source>
            <comment>效果</comment>
            <translation>效果</translation>
        </message>
        <message>
            <source>Volume Adjustment</source>
            <comment>音量调节</comment>
            <translation>音量调节</translation>
        </message>
        <message>
            <source>3D Effect</source>
            <comment>3D效果</comment>
            <translation>3D效果</translation>
        </message>
    </context>
    <context>
        <name>VSourcerPage</name>
        <message>
            <source>no backup folder is given</source>
            <translation>未指定备份文件夹</translation>
        </message>
        <message>
            <source>the backup folder must be a full path</source>
            <translation>备份文件夹必须是完整路径</translation>
        </message>
        <message>
            <source>The files cannot be backed up to &quot;%1&quot;: %2. Nothing was copied or imported.</source>
            <translation>无法将文件备份到“%1”：%2。未复制或导入任何文件。</translation>
        </message>
        <message>
            <source>The import was cancelled: the files it had not reached yet were not imported.</source>
            <translation>导入已取消：尚未处理到的文件没有导入。</translation>
        </message>
        <message>
            <source>Another import is still running. Please import these files when it has finished.</source>
            <translation>另一个导入仍在进行，请在其完成后再导入这些文件。</translation>
        </message>
        <message>
            <source>Sorry,this program can not import the following %1 files so far : %2"%3"%4Please contact &lt;a href="%5"style="color:#%9"&gt;%6&lt;/a&gt; for help.Please provide the following log file.Log File &lt;a href="%7"style="color:#%9"&gt;%8&lt;/a&gt;.</source>
            <translation>抱歉，本程序目前无法导入以下 %1 个文件：%2“%3”%4请联系 &lt;a href="%5"style="color:#%9"&gt;%6&lt;/a&gt; 获取帮助，并提供以下日志文件。日志文件 &lt;a href="%7"style="color:#%9"&gt;%8&lt;/a&gt;。</translation>
        </message>
        <message>
            <source>Sorry,this program can not import the following %1 files so far : %2"%3"%4The log file tells why: &lt;a href="%5"style="color:#%7"&gt;%6&lt;/a&gt;.</source>
            <translation>抱歉，本程序目前无法导入以下 %1 个文件：%2“%3”%4原因请见日志文件：&lt;a href="%5"style="color:#%7"&gt;%6&lt;/a&gt;。</translation>
        </message>
        <message>
            <source>Can not import TIVO files, invalid media access key. please visit preference dialog and enter the correct media access key.</source>
            <translation>无法导入 TiVo 文件，媒体访问密钥无效。请打开首选项对话框并输入正确的媒体访问密钥。</translation>
        </message>
        <message>
            <source>The files cannot be backed up: no file backuper is available. Nothing was imported.</source>
            <translation>无法备份文件：没有可用的文件备份程序。未导入任何文件。</translation>
        </message>
        <message>
            <source>The backup could not be started. Nothing was copied or imported.</source>
            <translation>无法开始备份。未复制或导入任何文件。</translation>
        </message>
        <message>
            <source>These files could not be backed up and are not imported:
%1</source>
            <translation>以下文件无法备份，未被导入：
%1</translation>
        </message>
        <message>
            <source>The backup could not be started (%1). Nothing was copied or imported.</source>
            <translation>无法开始备份（%1）。未复制或导入任何文件。</translation>
        </message>
        <message>
            <source>pictures are not imported as media files</source>
            <translation>图片不会作为媒体文件导入</translation>
        </message>
        <message>
            <source>the reason is in the log file</source>
            <translation>原因见日志文件</translation>
        </message>
        <message>
            <source>%1: %2</source>
            <translation>%1：%2</translation>
        </message>
    </context>
    <context>
        <name>VMOutPutTaskMgr</name>
        <message>
            <source>Add output task</source>
            <translation>添加输出任务</translation>
        </message>
        <message>
            <source>Delete checked tasks</source>
            <translation>删除选中的任务</translation>
        </message>
        <message>
            <source>Convert checked tasks</source>
            <translation>转换选中的任务</translation>
        </message>
        <message>
            <source>Checked all tasks</source>
            <translation>选中所有任务</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>删除(&amp;D)</translation>
        </message>
        <message>
            <source>&amp;Rename</source>
            <translation>重命名(&amp;R)</translation>
        </message>
        <message>
            <source>&amp;Find Target</source>
            <translation>查找目标(&amp;F)</translation>
        </message>
        <message>
            <source>No media source for conversion</source>
            <translation>没有可转换的媒体源</translation>
        </message>
        <message>
            <source>The convert task &quot;%1&quot; in the destination directory already exist!</source>
            <translation>转换任务“%1”在目标目录中已存在！</translation>
        </message>
        <message>
            <source>Please rename task or change file exists policy in the preference dialog.</source>
            <translation>请重命名任务，或在首选项对话框中更改文件已存在时的处理方式。</translation>
        </message>
        <message>
            <source>The conversion could not be started.</source>
            <translation>无法开始转换。</translation>
        </message>
        <message>
            <source>Unexpected error</source>
            <translation>意外错误</translation>
        </message>
        <message>
            <source>Are you sure you want to delete is conversion Output task?</source>
            <translation>确定要删除正在转换的输出任务吗？</translation>
        </message>
        <message>
            <source>Are you sure you want to delete conversion Output task?</source>
            <translation>确定要删除输出任务吗？</translation>
        </message>
        <message>
            <source>These files of the timeline no longer exist:</source>
            <translation>时间线上的以下文件已不存在：</translation>
        </message>
        <message numerus="yes">
            <source>Are you sure you want to delete the %n checked output task(s)? Running conversions are stopped; files already finished are kept.</source>
            <translation>
                <numerusform>确定要删除选中的 %n 个输出任务吗？正在进行的转换将被停止；已完成的文件会保留。</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Are you sure you want to delete the %n checked output task(s)? Files already finished are kept.</source>
            <translation>
                <numerusform>确定要删除选中的 %n 个输出任务吗？已完成的文件会保留。</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VMOutputTaskItem</name>
        <message>
            <source>%1 can't hold the %2 sound: it is left out</source>
            <translation>%1 无法容纳 %2 声音：将被省略</translation>
        </message>
        <message>
            <source>%1 can't hold the %2 subtitles: they are left out</source>
            <translation>%1 无法容纳 %2 字幕：将被省略</translation>
        </message>
        <message>
            <source>%1 keeps the clip's turn only as a &quot;rotate&quot; tag, which other players don't read</source>
            <translation>%1 仅以 &quot;rotate&quot; 标签保留片段的旋转，其他播放器不会读取它</translation>
        </message>
        <message>
            <source>No encoder here for the pictures at a cut: the clips start at their next key picture</source>
            <translation>此处没有用于剪切点画面的编码器：片段从其下一个关键帧开始</translation>
        </message>
        <message>
            <source>%1 can't hold the other sound track %2: it is left out</source>
            <translation>%1 无法容纳其他音轨 %2：该音轨被省略</translation>
        </message>
        <message>
            <source>The clip %1 has the track %2, which the first clip has no track for: it is left out</source>
            <translation>片段 %1 有轨道 %2，第一个片段没有与之对应的轨道：该轨道被省略</translation>
        </message>
        <message>
            <source>%1 can't hold the file %2 attached to the clip %3: it is left out</source>
            <translation>%1 无法容纳附加在片段 %3 上的文件 %2：该文件被省略</translation>
        </message>
        <message>
            <source>%1 can't hold the data track %2: it is left out</source>
            <translation>%1 无法容纳数据轨道 %2：该轨道被省略</translation>
        </message>
        <message>
            <source>%1 can't hold the data track %2 of the clip %3: it is left out</source>
            <translation>%1 无法容纳片段 %3 的数据轨道 %2：该轨道被省略</translation>
        </message>
        <message>
            <source>%1 can't state that the sound of the clip %2 starts %3 s after its pictures: it plays that much early</source>
            <translation>%1 无法标明片段 %2 的声音比画面晚 %3 秒开始：声音会提前这么多播放</translation>
        </message>
        <message>
            <source>%1 can't state that the pictures of the clip %2 start %3 s after its sound: they show that much early</source>
            <translation>%1 无法标明片段 %2 的画面比声音晚 %3 秒开始：画面会提前这么多显示</translation>
        </message>
        <message>
            <source>The sound of the clip %1 runs %2 s past its pictures: the join goes on with the next clip where its pictures end, and that sound is left out</source>
            <translation>片段 %1 的声音比其画面长 %2 秒：拼接在其画面结束处接上下一个片段，这段声音被省略</translation>
        </message>
        <message>
            <source>timecode</source>
            <translation>时间码</translation>
        </message>
        <message>
            <source>%1 can't hold the %2 subtitles of the clip %3: they are left out</source>
            <translation>%1 无法容纳片段 %3 的 %2 字幕：这些字幕被省略</translation>
        </message>
        <message>
            <source>%1 can't hold the sound track %2 of the clip %3: it is left out</source>
            <translation>%1 无法容纳片段 %3 的音轨 %2：该音轨被省略</translation>
        </message>
        <message>
            <source>The remux leaves out the picture track %1</source>
            <translation>重新封装省略了视频轨 %1</translation>
        </message>
        <message>
            <source>The remux leaves out the sound track %1</source>
            <translation>重新封装省略了音轨 %1</translation>
        </message>
        <message>
            <source>The remux leaves out the %1 subtitles</source>
            <translation>重新封装省略了 %1 字幕</translation>
        </message>
        <message>
            <source>The remux leaves out the data track %1</source>
            <translation>重新封装省略了数据轨 %1</translation>
        </message>
        <message>
            <source>The remux leaves out the chapters</source>
            <translation>重新封装省略了章节</translation>
        </message>
        <message>
            <source>English</source>
            <translation>英语</translation>
        </message>
        <message>
            <source>German</source>
            <translation>德语</translation>
        </message>
        <message>
            <source>French</source>
            <translation>法语</translation>
        </message>
        <message>
            <source>Spanish</source>
            <translation>西班牙语</translation>
        </message>
        <message>
            <source>Italian</source>
            <translation>意大利语</translation>
        </message>
        <message>
            <source>Portuguese</source>
            <translation>葡萄牙语</translation>
        </message>
        <message>
            <source>Dutch</source>
            <translation>荷兰语</translation>
        </message>
        <message>
            <source>Polish</source>
            <translation>波兰语</translation>
        </message>
        <message>
            <source>Swedish</source>
            <translation>瑞典语</translation>
        </message>
        <message>
            <source>Russian</source>
            <translation>俄语</translation>
        </message>
        <message>
            <source>Turkish</source>
            <translation>土耳其语</translation>
        </message>
        <message>
            <source>Arabic</source>
            <translation>阿拉伯语</translation>
        </message>
        <message>
            <source>Hindi</source>
            <translation>印地语</translation>
        </message>
        <message>
            <source>Japanese</source>
            <translation>日语</translation>
        </message>
        <message>
            <source>Korean</source>
            <translation>韩语</translation>
        </message>
        <message>
            <source>Chinese</source>
            <translation>中文</translation>
        </message>
        <message>
            <source>%1 can't hold the chapters: they are left out</source>
            <translation>%1 无法容纳章节：章节被省略</translation>
        </message>
        <message>
            <source>%1 can't hold the turn of the clip %2 (%3 degrees): it plays unturned</source>
            <translation>%1 无法保留片段 %2 的旋转（%3 度）：它将以未旋转方式播放</translation>
        </message>
        <message>
            <source>Pause</source>
            <comment>暂停</comment>
            <translation>暂停</translation>
        </message>
        <message>
            <source>Start</source>
            <comment>开始</comment>
            <translation>开始</translation>
        </message>
        <message>
            <source>Converting</source>
            <comment>正在转换</comment>
            <translation>正在转换</translation>
        </message>
        <message>
            <source>Checking the clips</source>
            <comment>正在检查片段</comment>
            <translation>正在检查片段</translation>
        </message>
        <message>
            <source>Conversion canceled</source>
            <comment>转换已取消</comment>
            <translation>转换已取消</translation>
        </message>
        <message>
            <source>The conversion failed:</source>
            <comment>转换失败：</comment>
            <translation>转换失败：</translation>
        </message>
        <message>
            <source>No reason was given.</source>
            <comment>未给出原因。</comment>
            <translation>未给出原因。</translation>
        </message>
        <message>
            <source>The conversion's log: %1</source>
            <comment>转换日志：%1</comment>
            <translation>转换日志：%1</translation>
        </message>
        <message>
            <source>Output task failed,please send the following log file to us&lt;br&gt;&lt;br&gt; %1</source>
            <comment>输出任务失败，请将以下日志文件发送给我们</comment>
            <translation>输出任务失败，请将以下日志文件发送给我们&lt;br&gt;&lt;br&gt; %1</translation>
        </message>
        <message>
            <source>Conversion failed</source>
            <comment>转换失败</comment>
            <translation>转换失败</translation>
        </message>
        <message>
            <source>Conversion succeed</source>
            <comment>转换成功</comment>
            <translation>转换成功</translation>
        </message>
        <message>
            <source>Starting upload</source>
            <comment>开始上传</comment>
            <translation>开始上传</translation>
        </message>
        <message>
            <source>Upload failed</source>
            <comment>上传失败</comment>
            <translation>上传失败</translation>
        </message>
        <message>
            <source>Youtube Login Failed</source>
            <comment>Youtube登录失败</comment>
            <translation>YouTube 登录失败</translation>
        </message>
        <message>
            <source>uploading</source>
            <comment>正在上传</comment>
            <translation>正在上传</translation>
        </message>
        <message>
            <source>Upload succeed</source>
            <comment>上传成功</comment>
            <translation>上传成功</translation>
        </message>
        <message>
            <source>Login authentication fails, the account information is incorrect</source>
            <comment>登录验证失败，账户信息不正确</comment>
            <translation>登录验证失败，账户信息不正确</translation>
        </message>
        <message>
            <source>Connection timeout</source>
            <comment>连接超时</comment>
            <translation>连接超时</translation>
        </message>
        <message>
            <source>Upload file %1 failed,the following log file has provided more information.
Log File &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt;.</source>
            <comment>上传文件%1失败，以下日志文件提供了更多信息。</comment>
            <translation>上传文件 %1 失败，以下日志文件提供了更多信息。
日志文件 &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt;。</translation>
        </message>
        <message>
            <source>Upload file %1 failed.</source>
            <comment>上传文件%1失败。</comment>
            <translation>上传文件 %1 失败。</translation>
        </message>
        <message>
            <source>Upload file %1 failed: the file could not be read to its end while it was being sent.
Log File &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt; says where it stopped.</source>
            <translation>上传文件 %1 失败：发送时无法将该文件读到末尾。
日志文件 &lt;a href="%2"style="color:#%4"&gt;%3&lt;/a&gt; 说明了在何处停止。</translation>
        </message>
        <message>
            <source>Upload file %1 failed: the file could not be read to its end while it was being sent.</source>
            <translation>上传文件 %1 失败：发送时无法将该文件读到末尾。</translation>
        </message>
        <message>
            <source>The file was not uploaded: no upload service is configured.</source>
            <translation>文件未上传：未配置上传服务。</translation>
        </message>
        <message>
            <source>The file was not uploaded: enter an account in the upload settings first.</source>
            <translation>文件未上传：请先在上传设置中输入账户。</translation>
        </message>
        <message>
            <source>The first clip %1 has no picture stream a lossless join can copy. Choose a profile that converts.</source>
            <translation>第一个片段 %1 没有可供无损拼接复制的视频流。请选择一个会转换的配置文件。</translation>
        </message>
        <message>
            <source>The clip %1 can't be joined to the first clip %2 without converting: it has no picture stream. Choose a profile that converts.</source>
            <translation>片段 %1 不经转换无法与第一个片段 %2 拼接：它没有视频流。请选择一个会转换的配置文件。</translation>
        </message>
        <message>
            <source>The clip %1 can't be joined to the first clip %2 without converting: its %3 is %4, where the first clip's is %5. Choose a profile that converts.</source>
            <translation>片段 %1 不经转换无法与第一个片段 %2 拼接：它的%3为 %4，而第一个片段的为 %5。请选择一个会转换的配置文件。</translation>
        </message>
        <message>
            <source>picture codec</source>
            <translation>视频编码</translation>
        </message>
        <message>
            <source>picture size</source>
            <translation>画面尺寸</translation>
        </message>
        <message>
            <source>frame rate</source>
            <translation>帧率</translation>
        </message>
        <message>
            <source>sample aspect</source>
            <translation>像素宽高比</translation>
        </message>
        <message>
            <source>sound codec</source>
            <translation>音频编码</translation>
        </message>
        <message>
            <source>sound sample rate</source>
            <translation>音频采样率</translation>
        </message>
        <message>
            <source>sound channel count</source>
            <translation>音频声道数</translation>
        </message>
        <message>
            <source>picture profile</source>
            <translation>视频档次</translation>
        </message>
        <message>
            <source>picture level</source>
            <translation>视频级别</translation>
        </message>
        <message>
            <source>pixel format</source>
            <translation>像素格式</translation>
        </message>
        <message>
            <source>bit depth</source>
            <translation>位深</translation>
        </message>
        <message>
            <source>field order</source>
            <translation>场序</translation>
        </message>
        <message>
            <source>sound channel layout</source>
            <translation>音频声道布局</translation>
        </message>
        <message>
            <source>parameter %1</source>
            <translation>参数 %1</translation>
        </message>
        <message>
            <source>progressive</source>
            <translation>逐行</translation>
        </message>
        <message>
            <source>top field first</source>
            <translation>上场优先</translation>
        </message>
        <message>
            <source>bottom field first</source>
            <translation>下场优先</translation>
        </message>
    </context>
    <context>
        <name>VProfileDevicePage</name>
        <message>
            <source>Format:</source>
            <comment>格式:</comment>
            <translation>格式:</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>设备</translation>
        </message>
    </context>
    <context>
        <name>VProfileEditorPage</name>
        <message>
            <source>Editor</source>
            <translation>编辑软件</translation>
        </message>
    </context>
    <context>
        <name>VProfileFormatPage</name>
        <message>
            <source>Common Format</source>
            <translation>常用格式</translation>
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
            <translation>无损输出，应注意以下事项：
1. 可复制来自 MTS、M2TS、MOD、TOD、MP4、MOV 和 Matroska（MKV）文件的片段
2. 时间轴上视频文件的格式和编码应大致相同
3. 任何编辑效果（效果、音频、3D）在输出时将被忽略</translation>
        </message>
        <message>
            <source>Reserve camcorder timecode(if exists) </source>
            <comment>保留摄像机视频拍摄时间（如果存在）</comment>
            <translation>保留摄像机视频拍摄时间（如果存在）</translation>
        </message>
        <message>
            <source>Lossless</source>
            <translation>无损</translation>
        </message>
    </context>
    <context>
        <name>VProfileManagerWidget</name>
        <message>
            <source>This task has been started, so its settings can no longer be changed.</source>
            <translation>此任务已开始转换，其设置不能再更改。</translation>
        </message>
        <message>
            <source>Output Path:</source>
            <translation>输出路径:</translation>
        </message>
        <message>
            <source>Browse</source>
            <translation>浏览</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Path provided is not writable.</source>
            <translation>所选路径不可写。</translation>
        </message>
    </context>
    <context>
        <name>VProfileMgrPageWidget</name>
        <message>
            <source>The profile settings could not be kept: %1</source>
            <translation>无法保存配置设置：%1</translation>
        </message>
    </context>
    <context>
        <name>VProfileOnlinePage</name>
        <message>
            <source>Video Params</source>
            <comment>视频参数</comment>
            <translation>视频参数</translation>
        </message>
        <message>
            <source>Format</source>
            <comment>格式</comment>
            <translation>格式</translation>
        </message>
        <message>
            <source>Online</source>
            <translation>在线</translation>
        </message>
    </context>
    <context>
        <name>VProfileParamSPWidget</name>
        <message>
            <source>Size(pix):</source>
            <comment>视频大小（像素）</comment>
            <translation>大小(像素):</translation>
        </message>
        <message>
            <source>Channels:</source>
            <comment>声道数：</comment>
            <translation>声道:</translation>
        </message>
        <message>
            <source>Video Size</source>
            <comment>视频大小</comment>
            <translation>视频大小</translation>
        </message>
        <message>
            <source>Channels</source>
            <comment>声道数</comment>
            <translation>声道</translation>
        </message>
    </context>
    <context>
        <name>VProfileParamWidget</name>
        <message>
            <source>Video</source>
            <translation>视频</translation>
        </message>
        <message>
            <source>Codec:</source>
            <translation>编码:</translation>
        </message>
        <message>
            <source>Video Codec</source>
            <translation>视频编码</translation>
        </message>
        <message>
            <source>Size(pix):</source>
            <translation>大小(像素):</translation>
        </message>
        <message>
            <source>Video Size</source>
            <translation>视频大小</translation>
        </message>
        <message>
            <source>Bitrate(kbps):</source>
            <translation>码率(kbps):</translation>
        </message>
        <message>
            <source>Video Bitrate</source>
            <translation>视频码率</translation>
        </message>
        <message>
            <source>Frame Rate(fps):</source>
            <translation>帧率(fps):</translation>
        </message>
        <message>
            <source>Video Framerate</source>
            <translation>视频帧率</translation>
        </message>
        <message>
            <source>Audio</source>
            <translation>音频</translation>
        </message>
        <message>
            <source>Audio Codec</source>
            <translation>音频编码</translation>
        </message>
        <message>
            <source>Sample Rate(hz):</source>
            <translation>采样率(Hz):</translation>
        </message>
        <message>
            <source>Audio Sample Rate</source>
            <translation>音频采样率</translation>
        </message>
        <message>
            <source>Bitrate(bps):</source>
            <translation>码率(bps):</translation>
        </message>
        <message>
            <source>Audio Bitrate</source>
            <translation>音频码率</translation>
        </message>
        <message>
            <source>Channels:</source>
            <translation>声道:</translation>
        </message>
        <message>
            <source>Channels</source>
            <translation>声道</translation>
        </message>
    </context>
    <context>
        <name>VYoutubeSettingWidget</name>
        <message>
            <source>Upload to YouTube after output</source>
            <comment>输出后上传至Youtube</comment>
            <translation>输出后上传至 YouTube</translation>
        </message>
        <message>
            <source>Youtube Account:</source>
            <comment>Youtube账户:</comment>
            <translation>YouTube 账户:</translation>
        </message>
        <message>
            <source>User Name:</source>
            <comment>用户名:</comment>
            <translation>用户名:</translation>
        </message>
        <message>
            <source>Remove</source>
            <comment>移除</comment>
            <translation>移除</translation>
        </message>
        <message>
            <source>Password:</source>
            <comment>密码</comment>
            <translation>密码:</translation>
        </message>
        <message>
            <source>Youtube Video Info</source>
            <comment>Youtube视频信息</comment>
            <translation>YouTube 视频信息</translation>
        </message>
        <message>
            <source>Title:</source>
            <comment>标题：</comment>
            <translation>标题：</translation>
        </message>
        <message>
            <source>Keywords:</source>
            <comment>关键字：</comment>
            <translation>关键字：</translation>
        </message>
        <message>
            <source>Category:</source>
            <comment>类别：</comment>
            <translation>类别：</translation>
        </message>
        <message>
            <source>Description:</source>
            <comment>描述：</comment>
            <translation>描述：</translation>
        </message>
        <message>
            <source>Access Type:</source>
            <comment>访问类型</comment>
            <translation>访问类型：</translation>
        </message>
        <message>
            <source>Public</source>
            <comment>公开的</comment>
            <translation>公开的</translation>
        </message>
        <message>
            <source>No Public</source>
            <comment>非公开的</comment>
            <translation>非公开的</translation>
        </message>
        <message>
            <source>Private</source>
            <comment>私有的</comment>
            <translation>私有的</translation>
        </message>
        <message>
            <source>Film</source>
            <translation>电影和动画</translation>
        </message>
        <message>
            <source>Autos</source>
            <translation>汽车</translation>
        </message>
        <message>
            <source>Music</source>
            <translation>音乐</translation>
        </message>
        <message>
            <source>Animals</source>
            <translation>宠物和动物</translation>
        </message>
        <message>
            <source>Sports</source>
            <translation>体育</translation>
        </message>
        <message>
            <source>Travel</source>
            <translation>旅游和活动</translation>
        </message>
        <message>
            <source>Shortmov</source>
            <translation>短片</translation>
        </message>
        <message>
            <source>Videoblog</source>
            <translation>视频博客</translation>
        </message>
        <message>
            <source>Games</source>
            <translation>游戏</translation>
        </message>
        <message>
            <source>Comedy</source>
            <translation>喜剧</translation>
        </message>
        <message>
            <source>People</source>
            <translation>人物和博客</translation>
        </message>
        <message>
            <source>News</source>
            <translation>新闻和政治</translation>
        </message>
        <message>
            <source>Entertainment</source>
            <translation>娱乐</translation>
        </message>
        <message>
            <source>Education</source>
            <translation>教育</translation>
        </message>
        <message>
            <source>Howto</source>
            <translation>DIY 和生活百科</translation>
        </message>
        <message>
            <source>Nonprofit</source>
            <translation>非营利组织</translation>
        </message>
        <message>
            <source>Tech</source>
            <translation>科学和技术</translation>
        </message>
        <message>
            <source>Movies_Anime_animation</source>
            <translation>电影：动漫/动画</translation>
        </message>
        <message>
            <source>Movies</source>
            <translation>电影</translation>
        </message>
        <message>
            <source>Movies_Comedy</source>
            <translation>电影：喜剧</translation>
        </message>
        <message>
            <source>Movies_Documentary</source>
            <translation>电影：纪录片</translation>
        </message>
        <message>
            <source>Movies_Action_adventure</source>
            <translation>电影：动作/冒险</translation>
        </message>
        <message>
            <source>Movies_Classics</source>
            <translation>电影：经典</translation>
        </message>
        <message>
            <source>Movies_Foreign</source>
            <translation>电影：外国</translation>
        </message>
        <message>
            <source>Movies_Horror</source>
            <translation>电影：恐怖</translation>
        </message>
        <message>
            <source>Movies_Drama</source>
            <translation>电影：剧情</translation>
        </message>
        <message>
            <source>Movies_Family</source>
            <translation>电影：家庭</translation>
        </message>
        <message>
            <source>Movies_Shorts</source>
            <translation>电影：短片</translation>
        </message>
        <message>
            <source>Shows</source>
            <translation>节目</translation>
        </message>
        <message>
            <source>Movies_Sci_fi_fantasy</source>
            <translation>电影：科幻/奇幻</translation>
        </message>
        <message>
            <source>Movies_Thriller</source>
            <translation>电影：惊悚</translation>
        </message>
        <message>
            <source>Trailers</source>
            <translation>预告片</translation>
        </message>
        <message>
            <source>This profile does not upload: only the YouTube profiles upload after output.</source>
            <translation>此配置不会上传：只有 YouTube 配置会在输出后上传。</translation>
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
            <translation>剪切片段</translation>
        </message>
        <message>
            <source>Delete Selected Clip(s)</source>
            <translation>删除选中片段</translation>
        </message>
        <message>
            <source>Zoom Out (-)</source>
            <translation>缩小 (-)</translation>
        </message>
        <message>
            <source>Zoom in (+)</source>
            <translation>放大 (+)</translation>
        </message>
    </context>
    <context>
        <name>VTrackView</name>
        <message>
            <source>&amp;Duplicate this Clip</source>
            <comment>复制选中片段</comment>
            <translation>复制此片段(&amp;D)</translation>
        </message>
        <message>
            <source>D&amp;elete Selected Clip(s)</source>
            <comment>删除选中片段</comment>
            <translation>删除选中片段(&amp;E)</translation>
        </message>
        <message>
            <source>&amp;Clear All Clips</source>
            <comment>清除所有片段</comment>
            <translation>清除所有片段(&amp;C)</translation>
        </message>
        <message>
            <source>Select &amp;All Clips</source>
            <comment>选择全部片段</comment>
            <translation>选择全部片段(&amp;A)</translation>
        </message>
        <message>
            <source>&amp;Play this Clip</source>
            <comment>播放选中片段</comment>
            <translation>播放此片段(&amp;P)</translation>
        </message>
        <message>
            <source>&amp;View this Clip</source>
            <comment>浏览选中片段</comment>
            <translation>浏览此片段(&amp;V)</translation>
        </message>
    </context>
    <context>
        <name>VSelectCamcorderWidget</name>
        <message>
            <source>Choose the right camcorder or storage media for video importing and click "Next".</source>
            <translation>请选择要导入视频的摄像机或存储介质，然后单击“下一步”。</translation>
        </message>
        <message>
            <source>Playback can be jerky in preview window if source files are large in size. Please wait a second for the program to respond.</source>
            <translation>源文件较大时，预览窗口中的播放可能不流畅。请稍候，等待程序响应。</translation>
        </message>
        <message>
            <source>The video cannot be previewed:
%1</source>
            <translation>无法预览该视频：
%1</translation>
        </message>
    </context>
    <context>
        <name>VImportFilesWidget</name>
        <message>
            <source>Camcorder :</source>
            <translation>摄像机：</translation>
        </message>
        <message>
            <source>Check All</source>
            <translation>全选</translation>
        </message>
        <message>
            <source>Backup files to local</source>
            <translation>将文件备份到本地</translation>
        </message>
        <message>
            <source>Backup to:</source>
            <translation>备份到：</translation>
        </message>
        <message>
            <source>Free Disk Space:</source>
            <translation>可用磁盘空间：</translation>
        </message>
        <message>
            <source>default</source>
            <translation>默认</translation>
        </message>
        <message>
            <source>year</source>
            <translation>年</translation>
        </message>
        <message>
            <source>month</source>
            <translation>月</translation>
        </message>
        <message>
            <source>date</source>
            <translation>日期</translation>
        </message>
        <message>
            <source>type</source>
            <translation>类型</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Path provided is not writable.</source>
            <translation>无法写入所提供的路径。</translation>
        </message>
        <message>
            <source>Playback can be jerky in preview window if source files are large in size.Please wait a second for the program to respond.</source>
            <translation>源文件较大时，预览窗口中的播放可能不流畅。请稍候，等待程序响应。</translation>
        </message>
        <message>
            <source>Choose backup video files to the local,
program will import local video after the backup is complete;
Otherwise will directly import camcorder video.
Please keep camcorder connected for the whole import and ouput progress.
Unexpected disconnection will cause unpredictable results</source>
            <translation>选择将视频文件备份到本地时，
程序将在备份完成后导入本地视频；
否则将直接导入摄像机中的视频。
请在整个导入和输出过程中保持摄像机连接。
意外断开连接将导致不可预知的结果</translation>
        </message>
        <message>
            <source>MMMM yyyy</source>
            <comment>the name of a month with its year</comment>
            <translation>yyyy年M月</translation>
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
            <translation>深度：</translation>
        </message>
        <message>
            <source> Current Clip Name: %1</source>
            <comment>片段名: %1</comment>
            <translation> 片段名: %1</translation>
        </message>
        <message>
            <source>Current Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>片段名: 无片段</translation>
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
            <translation>水平翻转</translation>
        </message>
        <message>
            <source>Flip Vertically</source>
            <comment>垂直翻转</comment>
            <translation>垂直翻转</translation>
        </message>
        <message>
            <source>Rotate counter-clockwise</source>
            <comment>逆时针旋转</comment>
            <translation>逆时针旋转</translation>
        </message>
        <message>
            <source>Rotate clockwise</source>
            <comment>顺时针选择</comment>
            <translation>顺时针旋转</translation>
        </message>
        <message>
            <source> Current Clip Name: %1</source>
            <comment>片段名: %1</comment>
            <translation> 片段名: %1</translation>
        </message>
        <message>
            <source>Current Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>片段名: 无片段</translation>
        </message>
        <message>
            <source>Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>片段名: 无片段</translation>
        </message>
    </context>
    <context>
        <name>VEffectOptions</name>
        <message>
            <source>None</source>
            <comment>无</comment>
            <translation>无</translation>
        </message>
        <message>
            <source>Simple Gauss Blur</source>
            <comment>高斯模糊</comment>
            <translation>高斯模糊</translation>
        </message>
        <message>
            <source>Simple Laplacian Sharpen</source>
            <comment>拉普拉斯锐化</comment>
            <translation>拉普拉斯锐化</translation>
        </message>
        <message>
            <source>Gray</source>
            <comment>灰度</comment>
            <translation>灰度</translation>
        </message>
        <message>
            <source>Flip Color</source>
            <comment>颜色翻转</comment>
            <translation>颜色翻转</translation>
        </message>
        <message>
            <source>Invert</source>
            <comment>反色</comment>
            <translation>反色</translation>
        </message>
        <message>
            <source>Aged Film</source>
            <comment>老电影</comment>
            <translation>老电影</translation>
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
            <translation>音量</translation>
        </message>
        <message>
            <source> Current Clip Name: %1</source>
            <comment>片段名: %1</comment>
            <translation> 片段名: %1</translation>
        </message>
        <message>
            <source>Current Clip Name: No Clip</source>
            <comment>片段名: 无片段</comment>
            <translation>片段名: 无片段</translation>
        </message>
    </context>
    <context>
        <name>VExportPage</name>
        <message>
            <source>Some profile files could not be read. They were kept aside and the defaults are used:</source>
            <translation>部分配置文件无法读取，已另存备份，现使用默认设置：</translation>
        </message>
    </context>
    <context>
        <name>VTimeLineView</name>
        <message>
            <source>The files of these clips no longer exist. The clips stay on the timeline with their edits, shown as missing. A conversion already running goes on with what it has opened; a new one cannot start until their files are back:</source>
            <translation>以下片段的文件已不存在。这些片段及其编辑仍保留在时间线上并标为缺失。正在进行的转换会用已打开的数据继续完成；在文件恢复之前无法开始新的转换：</translation>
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
            <translation>停止</translation>
        </message>
        <message>
            <source>00:00:00.000/00:00:00.000</source>
            <translation>00:00:00.000/00:00:00.000</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>暂停</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>播放</translation>
        </message>
        <message>
            <source>Volume:</source>
            <translation>音量：</translation>
        </message>
        <message>
            <source>Save Snapshot File</source>
            <translation>保存快照文件</translation>
        </message>
        <message>
            <source>The snapshot could not be saved as &quot;%1&quot;.</source>
            <translation>无法将快照保存为“%1”。</translation>
        </message>
        <message>
            <source>The folder "%1" cannot be written: choose another one.</source>
            <translation>无法写入文件夹“%1”：请选择其他文件夹。</translation>
        </message>
    </context>
    <context>
        <name>UserFailureText</name>
        <message>
            <source>no picture could be read from it</source>
            <translation>无法从中读取画面</translation>
        </message>
        <message>
            <source>the file</source>
            <translation>该文件</translation>
        </message>
        <message>
            <source>the file %1</source>
            <translation>文件“%1”</translation>
        </message>
        <message>
            <source>%1 no longer exists</source>
            <translation>%1已不存在</translation>
        </message>
        <message>
            <source>%1 may not be read or written (permission denied)</source>
            <translation>%1无权读写（权限被拒绝）</translation>
        </message>
        <message>
            <source>%1 is a folder, not a file</source>
            <translation>%1是文件夹，不是文件</translation>
        </message>
        <message>
            <source>the disk is full</source>
            <translation>磁盘已满</translation>
        </message>
        <message>
            <source>the disk can only be read</source>
            <translation>磁盘只能读取</translation>
        </message>
        <message>
            <source>the disk could not be read or written (%1)</source>
            <translation>无法读写磁盘（%1）</translation>
        </message>
        <message>
            <source>%1 could not be used: the system reports &quot;%2&quot;</source>
            <translation>无法使用%1：系统报告“%2”</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its data ends at %2 s of the %3 s its header states (it is cut short)</source>
            <translation>文件“%1”已损坏：其数据在 %2 秒处结束，而文件头声明为 %3 秒（文件被截断）</translation>
        </message>
        <message>
            <source>the file %1 is damaged</source>
            <translation>文件“%1”已损坏</translation>
        </message>
        <message>
            <source>it holds no pictures and no sound</source>
            <translation>其中没有画面也没有声音</translation>
        </message>
        <message>
            <source>it is a folder, not a media file</source>
            <translation>这是文件夹，不是媒体文件</translation>
        </message>
        <message>
            <source>it is not a media file, or it is damaged</source>
            <translation>这不是媒体文件，或者文件已损坏</translation>
        </message>
        <message>
            <source>the file is empty</source>
            <translation>文件为空</translation>
        </message>
        <message>
            <source>it holds no picture</source>
            <translation>其中没有图像</translation>
        </message>
        <message>
            <source>its picture cannot be decoded</source>
            <translation>无法解码其图像</translation>
        </message>
        <message>
            <source>the file changed while it was being read</source>
            <translation>读取时文件发生了变化</translation>
        </message>
        <message>
            <source>a TiVo recording needs the TiVo media access key</source>
            <translation>TiVo 录像需要 TiVo 媒体访问密钥</translation>
        </message>
        <message>
            <source>clip %1 (%2, from %3 s to %4 s): its range holds no key picture, and no encoder here can write its %5 pictures at an exact cut</source>
            <translation>片段 %1（%2，%3 秒至 %4 秒）：其范围内没有关键帧，且此处没有编码器能在精确剪切处写入其 %5 画面</translation>
        </message>
        <message>
            <source>clip %1 (%2, from %3 s to %4 s): its range holds no key picture, where a copy cut at key pictures starts</source>
            <translation>片段 %1（%2，%3 秒至 %4 秒）：其范围内没有关键帧，而按关键帧剪切的复制须从关键帧开始</translation>
        </message>
        <message>
            <source>The timeline cannot be output losslessly: a copy would leave out these clips:</source>
            <translation>时间线无法无损输出：复制会遗漏以下片段：</translation>
        </message>
        <message>
            <source>Choose a profile that converts, or make each of these clips hold a key picture.</source>
            <translation>请选择会转换的配置文件，或使这些片段各自包含一个关键帧。</translation>
        </message>
        <message>
            <source>there was not enough memory</source>
            <translation>内存不足</translation>
        </message>
        <message>
            <source>%1 (%2)</source>
            <translation>%1（%2）</translation>
        </message>
        <message>
            <source>the source %1 ended at %2 s of its %3 s: it is damaged or cut short</source>
            <translation>源文件“%1”在 %2 秒处结束，而其长度为 %3 秒：文件已损坏或被截断</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its data ends at about %2 s of the %3 s its header states (it is cut short)</source>
            <translation>文件“%1”已损坏：其数据约在 %2 秒处结束，而文件头声明为 %3 秒（文件被截断）</translation>
        </message>
        <message>
            <source>; from byte %1 of its %2 on it holds only zeros</source>
            <translation>；从其 %2 字节中的第 %1 字节起只有零</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a picture near its end is stamped %2 s, far from the %3 s of the others (its times are damaged)</source>
            <translation>文件“%1”已损坏：其结尾附近的一幅画面时间为 %2 秒，与其他画面的 %3 秒相差很远（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a frame of sound near its end is stamped %2 s, far from the %3 s of the others (its times are damaged)</source>
            <translation>文件“%1”已损坏：其结尾附近的一段声音时间为 %2 秒，与其他声音的 %3 秒相差很远（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a picture is stamped %2 s, far past the %3 s its file states (its times are damaged)</source>
            <translation>文件“%1”已损坏：一幅画面的时间为 %2 秒，远超文件声明的 %3 秒（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a frame of sound is stamped %2 s, far past the %3 s its file states (its times are damaged)</source>
            <translation>文件“%1”已损坏：一段声音的时间为 %2 秒，远超文件声明的 %3 秒（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its times jump from %2 s to %3 s, as where recordings were joined (its times are damaged)</source>
            <translation>文件“%1”已损坏：其时间从 %2 秒跳到 %3 秒，如同几段录像被拼接处（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its edit list shows none of the %2 s its track holds (its times are damaged)</source>
            <translation>文件“%1”已损坏：其编辑列表未显示其轨道所含 %2 秒中的任何内容（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its index lists the pictures out of their order (its times are damaged)</source>
            <translation>文件“%1”已损坏：其索引列出的画面顺序错乱（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its index places pictures or sound over one another (its index is damaged)</source>
            <translation>文件“%1”已损坏：其索引将画面或声音相互重叠（其索引已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its pictures are stored out of the order they are shown, and its index doesn&apos;t say when each is shown (its times are damaged)</source>
            <translation>文件“%1”已损坏：其画面未按显示顺序存放，且其索引未说明每幅画面何时显示（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its pictures are stamped in the order they are stored, not in the order they are shown (its times are damaged)</source>
            <translation>文件“%1”已损坏：其画面按存放顺序而非显示顺序标记时间（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: its index gives its pictures or sound no bytes (its index is damaged)</source>
            <translation>文件“%1”已损坏：其索引未给画面或声音任何字节（其索引已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a picture is stamped %2 s, far before its start (its times are damaged)</source>
            <translation>文件“%1”已损坏：一幅画面的时间为 %2 秒，远在其开头之前（其时间已损坏）</translation>
        </message>
        <message>
            <source>the file %1 is damaged: a frame of sound is stamped %2 s, far before its start (its times are damaged)</source>
            <translation>文件“%1”已损坏：一段声音的时间为 %2 秒，远在其开头之前（其时间已损坏）</translation>
        </message>
        <message>
            <source>the reading of the file %1 was stopped</source>
            <translation>文件“%1”的读取已停止</translation>
        </message>
        <message>
            <source>the file %1 could not be read to its end</source>
            <translation>文件“%1”无法读到结尾</translation>
        </message>
        <message>
            <source>the file %1 can't be read after %2 s: the rest of it is damaged</source>
            <translation>文件“%1”在 %2 秒之后无法读取：其余部分已损坏</translation>
        </message>
        <message>
            <source>the file %1 can't be read from its start: it is damaged</source>
            <translation>文件“%1”从开头起就无法读取：文件已损坏</translation>
        </message>
        <message>
            <source> (%1)</source>
            <translation>（%1）</translation>
        </message>
        <message>
            <source>no decoder here can read the %1 pictures of the file %2</source>
            <translation>此处没有能读取文件“%2”中 %1 画面的解码器</translation>
        </message>
        <message>
            <source>no decoder here can read the %1 sound of the file %2</source>
            <translation>此处没有能读取文件“%2”中 %1 声音的解码器</translation>
        </message>
        <message>
            <source>no encoder here can write %1 pictures: choose a profile with another codec</source>
            <translation>此处没有能写入 %1 画面的编码器：请选择使用其他编解码器的配置文件</translation>
        </message>
        <message>
            <source>no encoder here can write %1 sound: choose a profile with another codec</source>
            <translation>此处没有能写入 %1 声音的编码器：请选择使用其他编解码器的配置文件</translation>
        </message>
        <message>
            <source>%1 can't hold the clip's %2 pictures: convert the clip instead</source>
            <translation>%1 无法容纳该片段的 %2 画面：请改为转换该片段</translation>
        </message>
        <message>
            <source>%1 or %2</source>
            <translation>%1 或 %2</translation>
        </message>
        <message>
            <source>%1 can't hold the clip's %2 pictures: choose %3</source>
            <translation>%1 无法容纳该片段的 %2 画面：请选择 %3</translation>
        </message>
        <message>
            <source>%1 can't state the gap before the %2 sound of clip %3 (%4), and no silence in its codec can be made here to fill it, so from there on the sound would play %5 s early: convert the clips instead</source>
            <translation>%1 无法标明片段 %3（%4）的 %2 声音之前的空隙，此处也无法生成其编解码器的静音来填补，因此从那里起声音会提前 %5 秒播放：请改为转换这些片段</translation>
        </message>
        <message>
            <source>%1 can't state the gap before the %2 sound of clip %3 (%4), and no silence in its codec can be made here to fill it, so from there on the sound would play %5 s early: choose %6</source>
            <translation>%1 无法标明片段 %3（%4）的 %2 声音之前的空隙，此处也无法生成其编解码器的静音来填补，因此从那里起声音会提前 %5 秒播放：请选择 %6</translation>
        </message>
        <message>
            <source>No space left in %1 for the conversion's work files. Make room there and add the task again.</source>
            <translation>%1 中没有空间存放转换的工作文件。请在那里腾出空间，然后重新添加任务。</translation>
        </message>
        <message>
            <source>The finished output could not be put in place as %1: %2. The whole output is kept as %3.</source>
            <translation>完成的输出无法放置为“%1”：%2。完整的输出保留为“%3”。</translation>
        </message>
        <message>
            <source>The timeline cannot be output losslessly: its clips differ in their stream parameters, so they cannot be joined without converting. Choose a profile that converts.</source>
            <translation>时间线无法无损输出：其片段的流参数不同，不经转换无法拼接。请选择一个会转换的配置文件。</translation>
        </message>
        <message>
            <source>the source %1 ended at byte %2 of its %3: it is damaged or cut short</source>
            <translation>源文件“%1”在其 %3 字节中的第 %2 字节处结束：文件已损坏或被截断</translation>
        </message>
        <message>
            <source>the source</source>
            <translation>源文件</translation>
        </message>
        <message>
            <source>the sound of %1 is in a codec this program does not know%2: it can't be copied, choose a profile that converts</source>
            <translation>%1 的声音使用本程序不认识的编解码器%2：无法复制，请选择一个会转换的配置文件</translation>
        </message>
        <message>
            <source>the subtitles of %1 are in a codec this program does not know%2: they can't be copied, choose a profile that converts</source>
            <translation>%1 的字幕使用本程序不认识的编解码器%2：无法复制，请选择一个会转换的配置文件</translation>
        </message>
        <message>
            <source>the pictures of %1 are in a codec this program does not know%2: they can't be copied, choose a profile that converts</source>
            <translation>%1 的画面使用本程序不认识的编解码器%2：无法复制，请选择一个会转换的配置文件</translation>
        </message>
        <message>
            <source>the output %1 holds no pictures and no sound</source>
            <translation>输出“%1”中没有画面也没有声音</translation>
        </message>
        <message>
            <source>the output %1 holds no pictures</source>
            <translation>输出“%1”中没有画面</translation>
        </message>
        <message>
            <source>the output %1 holds no sound</source>
            <translation>输出“%1”中没有声音</translation>
        </message>
        <message>
            <source>pictures</source>
            <translation>画面</translation>
        </message>
        <message>
            <source>sound</source>
            <translation>声音</translation>
        </message>
        <message>
            <source>subtitles</source>
            <translation>字幕</translation>
        </message>
        <message>
            <source>data</source>
            <translation>数据</translation>
        </message>
        <message>
            <source>the output %1 lacks its track %2 (%3): a track it was to keep is missing</source>
            <translation>输出“%1”缺少第 %2 条轨道（%3）：应保留的轨道丢失了</translation>
        </message>
        <message>
            <source>track %1 of the output %2 (%3) lacks its language %4</source>
            <translation>输出“%2”的第 %1 条轨道（%3）缺少其语言 %4</translation>
        </message>
        <message>
            <source>track %1 of the output %2 (%3) lacks its title “%4”</source>
            <translation>输出“%2”的第 %1 条轨道（%3）缺少其标题“%4”</translation>
        </message>
        <message>
            <source>the output %1 lacks its chapter %2 “%3” at %4 s</source>
            <translation>输出“%1”缺少第 %2 章“%3”（位于 %4 秒）</translation>
        </message>
        <message>
            <source>the output %1 lacks its source's timecode %2</source>
            <translation>输出“%1”缺少其来源的时间码 %2</translation>
        </message>
        <message>
            <source>the output %1 holds a track it was not to keep: track %2 (%3)</source>
            <translation>输出“%1”含有不应保留的轨道：第 %2 条轨道（%3）</translation>
        </message>
        <message>
            <source>the output %1 holds a chapter it was not to keep: “%2” at %3 s</source>
            <translation>输出“%1”含有不应保留的章节：“%2”（位于 %3 秒）</translation>
        </message>
        <message>
            <source>the output %1 holds a timecode track it was not to keep</source>
            <translation>输出“%1”含有不应保留的时间码轨道</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of sound of the %3 s %4 gave: it is cut short</source>
            <translation>输出“%1”只有 %2 秒的声音，而 %4 提供了 %3 秒：输出被截断</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of pictures of the %3 s %4 gave: it is cut short</source>
            <translation>输出“%1”只有 %2 秒的画面，而 %4 提供了 %3 秒：输出被截断</translation>
        </message>
        <message>
            <source>clip %1 of the output %2 holds %3 pictures where %4 were planned: it runs too long</source>
            <translation>输出“%2”的第 %1 个片段有 %3 帧画面，而计划为 %4 帧：输出过长</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 holds no sound</source>
            <translation>输出“%3”的第 %2 个片段的音轨 %1 没有声音</translation>
        </message>
        <message>
            <source>subtitle track %1 of clip %2 of the output %3 holds %4 of its %5 cues: it is cut short</source>
            <translation>输出“%3”的第 %2 个片段的字幕轨 %1 只有 %4 条字幕，而计划为 %5 条：输出被截断</translation>
        </message>
        <message>
            <source>subtitle track %1 of clip %2 of the output %3 holds %4 cues where %5 were planned: it holds cues it was not to keep</source>
            <translation>输出“%3”的第 %2 个片段的字幕轨 %1 有 %4 条字幕，而计划为 %5 条：其中有不应保留的字幕</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 lasts %4 s of the %5 s planned: it is cut short</source>
            <translation>输出“%3”的第 %2 个片段的音轨 %1 只有 %4 秒，而计划为 %5 秒：输出被截断</translation>
        </message>
        <message>
            <source>the sound of clip %1 of the output %2 lasts %3 s of the %4 s planned: it is cut short</source>
            <translation>输出“%2”的第 %1 个片段的声音只有 %3 秒，而计划为 %4 秒：输出被截断</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 lies %4 s earlier against its pictures than in %5: sound and pictures are out of step</source>
            <translation>输出“%3”的第 %2 个片段的音轨 %1 相对画面比在 %5 中早 %4 秒：声音与画面不同步</translation>
        </message>
        <message>
            <source>sound track %1 of clip %2 of the output %3 lies %4 s later against its pictures than in %5: sound and pictures are out of step</source>
            <translation>输出“%3”的第 %2 个片段的音轨 %1 相对画面比在 %5 中晚 %4 秒：声音与画面不同步</translation>
        </message>
        <message>
            <source>subtitle track %1 of clip %2 of the output %3 holds none of its cues</source>
            <translation>输出“%3”的第 %2 个片段的字幕轨 %1 没有任何应有的字幕</translation>
        </message>
        <message>
            <source>a subtitle cue of clip %1 of the output %2 (track %3, planned %4 s into the clip) lies %5 s earlier than planned: subtitles and pictures are out of step</source>
            <translation>输出“%2”的第 %1 个片段的一条字幕（字幕轨 %3，计划在片段开始后 %4 秒）比计划早 %5 秒：字幕与画面不同步</translation>
        </message>
        <message>
            <source>a subtitle cue of clip %1 of the output %2 (track %3, planned %4 s into the clip) lies %5 s later than planned: subtitles and pictures are out of step</source>
            <translation>输出“%2”的第 %1 个片段的一条字幕（字幕轨 %3，计划在片段开始后 %4 秒）比计划晚 %5 秒：字幕与画面不同步</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of sound of the %3 s %4 gave: it runs too long</source>
            <translation>输出“%1”有 %2 秒的声音，而 %4 只提供了 %3 秒：输出过长</translation>
        </message>
        <message>
            <source>the output %1 holds %2 s of pictures of the %3 s %4 gave: it runs too long</source>
            <translation>输出“%1”有 %2 秒的画面，而 %4 只提供了 %3 秒：输出过长</translation>
        </message>
        <message>
            <source>the sound of the output %1 lies %2 s later against its pictures than in %3: sound and pictures are out of step</source>
            <translation>输出“%1”的声音相对画面比 %3 中晚了 %2 秒：音画不同步</translation>
        </message>
        <message>
            <source>the sound of the output %1 lies %2 s earlier against its pictures than in %3: sound and pictures are out of step</source>
            <translation>输出“%1”的声音相对画面比 %3 中早了 %2 秒：音画不同步</translation>
        </message>
        <message>
            <source>the file %1 was changed after the task was checked: add the task again so that it is checked anew</source>
            <translation>文件“%1”在任务检查之后被更改：请重新添加任务，以便重新检查</translation>
        </message>
        <message>
            <source>there was not enough memory for the work: close other programs and start the task again</source>
            <translation>内存不足，无法完成工作：请关闭其他程序，然后重新开始任务</translation>
        </message>
        <message>
            <source>the finished output %1 can't be read back to check it</source>
            <translation>无法读回完成的输出“%1”以进行检查</translation>
        </message>
        <message>
            <source>the pictures are to be shown turned by %1°, which a %2 file can't say: remux to MP4 or MOV, or convert the clip</source>
            <translation>画面应旋转 %1° 显示，而 %2 文件无法记录这一点：请重新封装为 MP4 或 MOV，或转换该片段</translation>
        </message>
        <message>
            <source>the output %1 was taken away from under its working name %2 while it was written: nothing is put in place</source>
            <translation>输出“%1”在写入时其工作文件“%2”被移走：没有放置任何文件</translation>
        </message>
        <message>
            <source>it is not a regular file (a pipe, a device or a socket), which cannot be read as a media file</source>
            <translation>它不是普通文件（而是管道、设备或套接字），无法作为媒体文件读取</translation>
        </message>
        <message>
            <source>its data is damaged or not what its format states</source>
            <translation>其数据已损坏或与其格式不符</translation>
        </message>
        <message>
            <source>its data ended too early</source>
            <translation>其数据过早结束</translation>
        </message>
        <message>
            <source>this program can&apos;t handle the way it is made</source>
            <translation>本程序无法处理其制作方式</translation>
        </message>
        <message>
            <source>its settings don&apos;t fit together</source>
            <translation>其设置互不匹配</translation>
        </message>
        <message>
            <source>error %1</source>
            <translation>错误 %1</translation>
        </message>
        <message>
            <source>a step of the work (%1) failed</source>
            <translation>某个处理步骤（%1）失败</translation>
        </message>
        <message>
            <source>the source could not be opened</source>
            <translation>无法打开源文件</translation>
        </message>
        <message>
            <source>the source could not be read</source>
            <translation>无法读取源文件</translation>
        </message>
        <message>
            <source>the pictures could not be decoded</source>
            <translation>无法解码图像</translation>
        </message>
        <message>
            <source>the sound could not be decoded</source>
            <translation>无法解码声音</translation>
        </message>
        <message>
            <source>the pictures could not be encoded</source>
            <translation>无法编码图像</translation>
        </message>
        <message>
            <source>the sound could not be encoded</source>
            <translation>无法编码声音</translation>
        </message>
        <message>
            <source>the pictures could not be converted</source>
            <translation>无法转换图像</translation>
        </message>
        <message>
            <source>the sound could not be converted</source>
            <translation>无法转换声音</translation>
        </message>
        <message>
            <source>the output could not be begun</source>
            <translation>无法开始输出</translation>
        </message>
        <message>
            <source>the output could not be written</source>
            <translation>无法写入输出</translation>
        </message>
        <message>
            <source>the output could not be finished</source>
            <translation>无法完成输出</translation>
        </message>
        <message>
            <source>the compressed data could not be rewritten for the copy</source>
            <translation>无法为复制重写压缩数据</translation>
        </message>
        <message>
            <source>the file %1 holds no sound</source>
            <translation>文件“%1”不含声音</translation>
        </message>
        <message>
            <source>the disc could not be authored</source>
            <translation>无法制作光盘</translation>
        </message>
        <message>
            <source>the edit description %1 was written by a newer version of this program (version %2): add the task again</source>
            <translation>编辑描述“%1”由本程序的较新版本（版本 %2）写入：请重新添加任务</translation>
        </message>
        <message>
            <source>the edit description %1 holds no clip</source>
            <translation>编辑描述“%1”不含任何片段</translation>
        </message>
        <message>
            <source>the edit description %1 is damaged: add the task again</source>
            <translation>编辑描述“%1”已损坏：请重新添加任务</translation>
        </message>
        <message>
            <source>the disc project %1 is damaged: line %2 is not a setting</source>
            <translation>光盘项目“%1”已损坏：第 %2 行不是设置</translation>
        </message>
        <message>
            <source>the disc project %1 has a setting this program does not know, &quot;%2&quot; (line %3)</source>
            <translation>光盘项目“%1”含有本程序不认识的设置“%2”（第 %3 行）</translation>
        </message>
        <message>
            <source>the disc project %1 has a chapter mark that is no time within a title (line %2)</source>
            <translation>光盘项目“%1”中有一个章节标记不是某个标题内的时间（第 %2 行）</translation>
        </message>
        <message>
            <source>the disc project %1 has %2 titles, and a disc holds at most %3</source>
            <translation>光盘项目“%1”有 %2 个标题，而一张光盘最多容纳 %3 个</translation>
        </message>
        <message>
            <source>the disc project %1 names no output folder or no title</source>
            <translation>光盘项目“%1”未指定输出文件夹或标题</translation>
        </message>
        <message>
            <source>%1 is a link: the disc is not written through it, and nothing it leads to is changed. Choose another output folder or remove the link.</source>
            <translation>%1 是一个链接：光盘不会通过它写入，它指向的内容也不会被更改。请选择其他输出文件夹或删除该链接。</translation>
        </message>
        <message>
            <source>%1 is there as something other than a folder: it is left as it is. Choose another output folder.</source>
            <translation>%1 已存在但不是文件夹：它保持原样。请选择其他输出文件夹。</translation>
        </message>
        <message>
            <source>%1 holds files that are not a disc: they are left as they are. Choose another output folder.</source>
            <translation>%1 中有不属于光盘的文件：它们保持原样。请选择其他输出文件夹。</translation>
        </message>
        <message>
            <source>the program %1, which the work needs, is not installed</source>
            <translation>此项工作所需的程序 %1 未安装</translation>
        </message>
        <message>
            <source>the program %1 could not be started: %2</source>
            <translation>无法启动程序 %1：%2</translation>
        </message>
        <message>
            <source>the program %1 failed (exit code %2)</source>
            <translation>程序 %1 失败（退出代码 %2）</translation>
        </message>
        <message>
            <source>the program %1 broke down (signal %2)</source>
            <translation>程序 %1 崩溃（信号 %2）</translation>
        </message>
        <message>
            <source>the program %1 ended, and how could not be told</source>
            <translation>程序 %1 已结束，但无法得知其结束方式</translation>
        </message>
        <message>
            <source>the text of a text layer is too large to draw (%1 × %2 pixels, at most %3 on a side): make it smaller</source>
            <translation>文字图层的文字太大，无法绘制（%1 × %2 像素，每边最多 %3）：请将其缩小</translation>
        </message>
        <message>
            <source>%1: %2</source>
            <translation>%1：%2</translation>
        </message>
        <message>
            <source>the program met a fault of its own (%1): please send its log to us</source>
            <translation>程序遇到了自身的错误（%1）：请将其日志发送给我们</translation>
        </message>
        <message>
            <source>the timeline %1 names timelines as its clips too many deep to be copied losslessly</source>
            <translation>时间线 %1 以时间线为片段嵌套得过深，无法无损复制</translation>
        </message>
        <message>
            <source>the timeline %1 is a clip of another timeline with a trim of its own: a lossless copy takes it only whole</source>
            <translation>时间线 %1 是另一条时间线中带有自身裁剪的片段：无损复制只能完整地采用它</translation>
        </message>
        <message>
            <source>the timeline %1 holds no clip to write</source>
            <translation>时间线 %1 不含可写入的片段</translation>
        </message>
        <message>
            <source>a timeline is copied losslessly with its clips&apos; own trims: the task&apos;s range of %1 s from %2 s is not taken</source>
            <translation>时间线按其片段自身的裁剪进行无损复制：任务从 %2 秒起 %1 秒的范围不会被采用</translation>
        </message>
        <message>
            <source>a timeline is copied losslessly with its clips&apos; own trims: the task&apos;s range from %1 s to the end is not taken</source>
            <translation>时间线按其片段自身的裁剪进行无损复制：任务从 %1 秒到结尾的范围不会被采用</translation>
        </message>
        <message>
            <source>the timecode could not be written into the output</source>
            <translation>无法将时间码写入输出</translation>
        </message>
        <message>
            <source>the job makes more output files than it can keep track of: %1 is not written</source>
            <translation>该任务生成的输出文件多于其能记录的数量：不会写入 %1</translation>
        </message>
        <message>
            <source>the trim range starts at %1 s, which is not before the end of the file %2 at %3 s</source>
            <translation>裁剪范围从 %1 秒开始，不在文件 %2 的结尾（%3 秒）之前</translation>
        </message>
        <message>
            <source>a frame of the AAC sound holds %1 bytes, more than the ADTS header the output&apos;s container needs can state: choose MP4, MOV or MKV, or a profile that converts the sound</source>
            <translation>AAC 声音的一帧有 %1 字节，超出了输出容器所需的 ADTS 头能表示的长度：请选择 MP4、MOV 或 MKV，或选择一个会转换声音的配置文件</translation>
        </message>
        <message>
            <source>the AAC sound (object type %1, %2 Hz) can&apos;t be written with the ADTS headers the output&apos;s container needs: choose MP4, MOV or MKV, or a profile that converts the sound</source>
            <translation>AAC 声音（对象类型 %1，%2 Hz）无法以输出容器所需的 ADTS 头写入：请选择 MP4、MOV 或 MKV，或选择一个会转换声音的配置文件</translation>
        </message>
        <message>
            <source>no container format here fits the output %1: give it another extension or choose a profile with a container</source>
            <translation>此处没有适合输出 %1 的容器格式：请换一个扩展名，或选择一个带容器的配置文件</translation>
        </message>
        <message>
            <source>the TiVo recording %1 can&apos;t be read with this TiVo media access key: check the key</source>
            <translation>无法用此 TiVo 媒体访问密钥读取 TiVo 录像 %1：请检查密钥</translation>
        </message>
        <message>
            <source>the conversion worker could not be started</source>
            <translation>无法启动转换进程</translation>
        </message>
        <message>
            <source>the conversion worker stopped unexpectedly: it was ended by signal %1</source>
            <translation>转换进程意外停止：它被信号 %1 终止</translation>
        </message>
        <message>
            <source>the conversion worker ended without finishing the job</source>
            <translation>转换进程未完成任务便已结束</translation>
        </message>
        <message>
            <source>the conversion worker could not start the job</source>
            <translation>转换进程无法开始任务</translation>
        </message>
        <message>
            <source>the conversion worker ended without finishing the job (exit code %1)</source>
            <translation>转换进程未完成任务便已结束（退出码 %1）</translation>
        </message>
        <message>
            <source>the conversion worker could not start the job (exit code %1)</source>
            <translation>转换进程无法开始任务（退出码 %1）</translation>
        </message>
        <message>
            <source>the conversion engine takes no more than %1 tasks in one run: restart the program to convert more</source>
            <translation>转换引擎一次运行最多接受 %1 个任务：请重新启动程序以转换更多文件</translation>
        </message>
        <message>
            <source>the task has already ended</source>
            <translation>该任务已经结束</translation>
        </message>
        <message>
            <source>the work was cancelled</source>
            <translation>工作已取消</translation>
        </message>
        <message>
            <source>%1 lies on a disk that can only be read</source>
            <translation>“%1”所在的磁盘只能读取</translation>
        </message>
    </context>
    <context>
        <name>MediaShowImageDelegate</name>
        <message>
            <source>Missing</source>
            <translation>缺失</translation>
        </message>
    </context>
    <context>
        <name>MediaShowDetailsDelegate</name>
        <message>
            <source>Missing</source>
            <translation>缺失</translation>
        </message>
    </context>
    <context>
        <name>CMediaSrcSerializer</name>
        <message>
            <source>a folder now stands in the place of the file</source>
            <translation>该文件所在位置现在是一个文件夹</translation>
        </message>
        <message>
            <source>a pipe, a device or a socket now stands in the place of the file</source>
            <translation>该文件所在位置现在是管道、设备或套接字</translation>
        </message>
        <message>
            <source>the file was changed after it was imported (its size or time differs)</source>
            <translation>该文件在导入后被修改过（大小或时间不同）</translation>
        </message>
        <message>
            <source>its record in the library is incomplete</source>
            <translation>它在媒体库中的记录不完整</translation>
        </message>
        <message>
            <source>the file can no longer be read as the clip imported: %1</source>
            <translation>该文件已无法作为导入时的片段读取：%1</translation>
        </message>
        <message>
            <source>the library file is damaged from item %1 on: the items after it could not be read</source>
            <translation>媒体库文件从第 %1 项起已损坏：其后的项目无法读取</translation>
        </message>
        <message>
            <source> (the file was kept as %1)</source>
            <translation>（该文件已保留为 %1）</translation>
        </message>
        <message>
            <source>%1: damaged from item %2 on; the items after it could not be read</source>
            <translation>%1：从第 %2 项起已损坏；其后的项目无法读取</translation>
        </message>
        <message>
            <source>the file is empty</source>
            <translation>该文件为空</translation>
        </message>
        <message>
            <source>it is not a media library of this program, or it is damaged</source>
            <translation>它不是本程序的媒体库，或已损坏</translation>
        </message>
    </context>
    <context>
        <name>CYoutubeVideoInfo</name>
        <message>
            <source>Title</source>
            <translation>标题</translation>
        </message>
        <message>
            <source>Tag</source>
            <translation>标签</translation>
        </message>
        <message>
            <source>Description</source>
            <translation>描述</translation>
        </message>
    </context>
    <context>
        <name>ShownLocale</name>
        <message>
            <source>C</source>
            <comment>locale of the shown language</comment>
            <translation>zh_CN</translation>
        </message>
    </context>
    <context>
        <name>ProfileMap</name>
        <message>
            <source>original</source>
            <translation>原始</translation>
        </message>
        <message>
            <source>auto</source>
            <translation>自动</translation>
        </message>
        <message>
            <source>Mono</source>
            <translation>单声道</translation>
        </message>
        <message>
            <source>Stereo</source>
            <translation>立体声</translation>
        </message>
        <message>
            <source>5.1 Channels</source>
            <translation>5.1 声道</translation>
        </message>
        <message>
            <source>7.1 Channels</source>
            <translation>7.1 声道</translation>
        </message>
        <message>
            <source>high quality</source>
            <translation>高质量</translation>
        </message>
        <message>
            <source>medium quality</source>
            <translation>中等质量</translation>
        </message>
        <message>
            <source>low quality</source>
            <translation>低质量</translation>
        </message>
    </context>
    <context>
        <name>ProfileCatalogue</name>
        <message>
            <source>MP4 Video (H.264)</source>
            <translation>MP4 视频 (H.264)</translation>
        </message>
        <message>
            <source>MP4 Video (HEVC)</source>
            <translation>MP4 视频 (HEVC)</translation>
        </message>
        <message>
            <source>MOV Video (H.264)</source>
            <translation>MOV 视频 (H.264)</translation>
        </message>
        <message>
            <source>MKV Video (H.264)</source>
            <translation>MKV 视频 (H.264)</translation>
        </message>
        <message>
            <source>AVI Video (MPEG-4)</source>
            <translation>AVI 视频 (MPEG-4)</translation>
        </message>
        <message>
            <source>AVI Video (Xvid)</source>
            <translation>AVI 视频 (Xvid)</translation>
        </message>
        <message>
            <source>WMV Video</source>
            <translation>WMV 视频</translation>
        </message>
        <message>
            <source>FLV Video</source>
            <translation>FLV 视频</translation>
        </message>
        <message>
            <source>WebM Video (VP8)</source>
            <translation>WebM 视频 (VP8)</translation>
        </message>
        <message>
            <source>WebM Video (VP9)</source>
            <translation>WebM 视频 (VP9)</translation>
        </message>
        <message>
            <source>MPEG-1 Video</source>
            <translation>MPEG-1 视频</translation>
        </message>
        <message>
            <source>MPEG-2 Video (PS)</source>
            <translation>MPEG-2 视频 (PS)</translation>
        </message>
        <message>
            <source>MPEG-2 Video (TS)</source>
            <translation>MPEG-2 视频 (TS)</translation>
        </message>
        <message>
            <source>3GP Video</source>
            <translation>3GP 视频</translation>
        </message>
        <message>
            <source>3G2 Video</source>
            <translation>3G2 视频</translation>
        </message>
        <message>
            <source>OGV Video (Theora)</source>
            <translation>OGV 视频 (Theora)</translation>
        </message>
        <message>
            <source>ASF Video (MPEG-4)</source>
            <translation>ASF 视频 (MPEG-4)</translation>
        </message>
        <message>
            <source>DV Video</source>
            <translation>DV 视频</translation>
        </message>
        <message>
            <source>HD MP4 Video (1080p)</source>
            <translation>高清 MP4 视频 (1080p)</translation>
        </message>
        <message>
            <source>HD MP4 Video (720p)</source>
            <translation>高清 MP4 视频 (720p)</translation>
        </message>
        <message>
            <source>HD MKV Video (1080p)</source>
            <translation>高清 MKV 视频 (1080p)</translation>
        </message>
        <message>
            <source>HD MOV Video (1080p)</source>
            <translation>高清 MOV 视频 (1080p)</translation>
        </message>
        <message>
            <source>HD AVCHD Video (M2TS)</source>
            <translation>高清 AVCHD 视频 (M2TS)</translation>
        </message>
        <message>
            <source>HD TS Video (MPEG-2)</source>
            <translation>高清 TS 视频 (MPEG-2)</translation>
        </message>
        <message>
            <source>HD WMV Video (720p)</source>
            <translation>高清 WMV 视频 (720p)</translation>
        </message>
        <message>
            <source>4K MP4 Video (HEVC)</source>
            <translation>4K MP4 视频 (HEVC)</translation>
        </message>
        <message>
            <source>HD WebM Video (VP9)</source>
            <translation>高清 WebM 视频 (VP9)</translation>
        </message>
        <message>
            <source>MP3 Audio</source>
            <translation>MP3 音频</translation>
        </message>
        <message>
            <source>AAC Audio (M4A)</source>
            <translation>AAC 音频 (M4A)</translation>
        </message>
        <message>
            <source>AAC Audio (ADTS)</source>
            <translation>AAC 音频 (ADTS)</translation>
        </message>
        <message>
            <source>WAV Audio</source>
            <translation>WAV 音频</translation>
        </message>
        <message>
            <source>FLAC Audio</source>
            <translation>FLAC 音频</translation>
        </message>
        <message>
            <source>OGG Audio (Vorbis)</source>
            <translation>OGG 音频 (Vorbis)</translation>
        </message>
        <message>
            <source>Opus Audio</source>
            <translation>Opus 音频</translation>
        </message>
        <message>
            <source>WMA Audio</source>
            <translation>WMA 音频</translation>
        </message>
        <message>
            <source>AC3 Audio</source>
            <translation>AC3 音频</translation>
        </message>
        <message>
            <source>AIFF Audio</source>
            <translation>AIFF 音频</translation>
        </message>
        <message>
            <source>Apple Lossless Audio (M4A)</source>
            <translation>Apple 无损音频 (M4A)</translation>
        </message>
        <message>
            <source>MP2 Audio</source>
            <translation>MP2 音频</translation>
        </message>
        <message>
            <source>Apple</source>
            <translation>苹果</translation>
        </message>
        <message>
            <source>Android</source>
            <translation>安卓</translation>
        </message>
        <message>
            <source>Game Consoles</source>
            <translation>游戏机</translation>
        </message>
        <message>
            <source>TVs and Players</source>
            <translation>电视和播放器</translation>
        </message>
        <message>
            <source>Phones</source>
            <translation>手机</translation>
        </message>
        <message>
            <source>Editing Programs</source>
            <translation>编辑软件</translation>
        </message>
        <message>
            <source>QuickTime Movie</source>
            <translation>QuickTime 影片</translation>
        </message>
        <message>
            <source>Lossless Codecs</source>
            <translation>无损编解码器</translation>
        </message>
        <message>
            <source>Same as Source</source>
            <translation>与源相同</translation>
        </message>
        <message>
            <source>Lossless MKV</source>
            <translation>无损 MKV</translation>
        </message>
        <message>
            <source>Lossless MP4</source>
            <translation>无损 MP4</translation>
        </message>
        <message>
            <source>Lossless TS</source>
            <translation>无损 TS</translation>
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
            <translation>上一帧</translation>
        </message>
        <message>
            <source>NextFrame</source>
            <translation>下一帧</translation>
        </message>
        <message>
            <source>Click to seek to this frame</source>
            <translation>单击跳转到此帧</translation>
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
            <translation>停止</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>暂停</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>播放</translation>
        </message>
    </context>
</TS>
