/*
 * Keeps the user's settings in memory above a layer of shipped defaults and saves them as a
 * property list. Construction reads the defaults, converts or sets aside an unsuitable settings
 * file, loads the rest and fits the decoder and encoder choices to the hardware. A lookup prefers
 * the held value, then the caller's fallback or a default, and stores what it answers, so reading
 * can add settings too. Two counters, of changes made and changes saved, tell the destructor
 * whether to write. The static file functions work without the object, and CAppFixedInfo uses them
 * that way.
 */
#include "CAppVariableInfo.h"

#include "AppConfigDefines.h"
#include "Basilvo/Basilvo.h"
#include "Basilvo/QuentaLogger.h"
#include "CBaseException.h"
#include "CHardwareInfo.h"
#include "CPlistSettingsFormat.h"
#include "utility/fileutils.h"
#include "DevUtils/sys_pathutils.h"
#include "sysutils.h"
#include "sysutils_stored.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

namespace {

const char* const kSourceFile = "CAppVariableInfo";

// Earlier builds kept the settings file as INI text, which holds text only;
// their values come back typed by key: integers, and lists whose single
// element reads back as a string. Only the one-time conversion uses this.
const char* const kIntegerKeys[] = {
    VARIABLE_INFO_H264DECODER_INDEX,
    VARIABLE_INFO_OUTPUTFILEEXIST,
    STR_VARIABLECONFG_NAME_LOSSLESS_OUTPUTMODE,
    STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT,
    STR_APPVARINFO_NAME_USE_CPU_CORE,
    VARIABLE_INFO_SNAPSHOTWIDTH,
    VARIABLE_INFO_SNAPSHOTHEIGHT,
    STR_APPVARINFO_NAME_TIMELINEVIEW_SCALE_VALUE,
    VARIABLE_INFO_MAINWINDOW_WIDTH,
    VARIABLE_INFO_MAINWINDOW_HEIGHT,
    STR_VARIABLECONFG_NAME_MAINWIN_POS_X,
    STR_VARIABLECONFG_NAME_MAINWIN_POS_Y,
};
const char* const kStringListKeys[] = {
    VARIABLE_INFO_VIDEOLIB_PATHS,
};

bool IsOneOf(const QString& key, const char* const* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (key == QLatin1String(keys[i]))
            return true;
    return false;
}

// The exact texts "true" and "false" are booleans, whatever wrote them.
QVariant BooleanText(const QVariant& value)
{
    // Sync writes booleans as these two texts, and this turns them back on loading. Other
    // spellings such as "True" or "1" stay text, and values of other types pass unchanged.
    if (value.type() == QVariant::String) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return value;
}

// Gives an INI value the type its key calls for: "MainWindowWidth" with "1280" becomes the integer
// 1280, and "VideoLibPaths" with "/a" becomes a list holding "/a". Keys in neither table keep
// their value, apart from the boolean texts.
QVariant LegacyIniValue(const QString& key, QVariant value)
{
    // Runs first, so an integer key that holds "true" is already a boolean below and skips the
    // number conversion.
    value = BooleanText(value);
    if (IsOneOf(key, kIntegerKeys, sizeof(kIntegerKeys) / sizeof(kIntegerKeys[0])) &&
        value.type() == QVariant::String) {
        bool ok = false;
        const int number = value.toString().toInt(&ok);
        // Text that is no number, or does not fit an int, is kept as text.
        if (ok)
            return number;
    }
    if (IsOneOf(key, kStringListKeys, sizeof(kStringListKeys) / sizeof(kStringListKeys[0]))) {
        // Qt's INI format writes an empty list as an invalid value.
        if (!value.isValid())
            return QStringList();
        if (value.type() == QVariant::String)
            return QStringList(value.toString());
    }
    return value;
}

// Creates the folder when it is missing. A failure is recorded, never thrown:
// the callers are settings reads without a boundary of their own.
void EnsureFolder(const QString& path, int line)
{
    // The caller passes its own line, so the error record points at the place that wanted the
    // folder. The result is dropped: callers hand out the path even when the folder could not be
    // made.
    QuentaBased::CallGuardedVoid(line, kSourceFile, [&]() {
        const QByteArray utf8 = path.toUtf8();
        if (!QuentaBased::dir_exists(utf8.constData()))
            QuentaBased::make_dir(utf8.constData());
    });
}

void LogError(const QString& text)
{
    // Without a logger the message is dropped.
    if (IQuentaLogger* logger = GetQuentaLogger())
        logger->Log(LOG_ERROR, kSourceFile, text.toUtf8().constData(), nullptr, 0);
}

} // namespace

QList<CAppVariableInfo::UnreadSettings>& CAppVariableInfo::Notes()
{
    // Created on first use, so notes can be taken before the settings store's object exists, as
    // when GetLastUsedLanguage converts the file.
    static QList<UnreadSettings> notes;
    return notes;
}

void CAppVariableInfo::Note(const UnreadSettings& note)
{
    // The first note for a path wins; later ones are dropped until TakeUnreadSettings has emptied
    // the list.
    for (const UnreadSettings& held : Notes())
        if (held.path == note.path)
            return;
    Notes() << note;
}

QList<CAppVariableInfo::UnreadSettings> CAppVariableInfo::TakeUnreadSettings()
{
    QList<UnreadSettings> taken;
    // Swapping with an empty list hands each note out once.
    taken.swap(Notes());
    return taken;
}

// Accepts a text only if each line is blank, a comment, a "[group]" or a "key=value" with a
// well-formed name. "MainWindowWidth=1280" passes; "<key>a</key>" fails for want of an equals
// sign, and "<plist version=..." fails on the characters before it. One bad line refuses the whole
// text.
bool CAppVariableInfo::IsOlderIniText(const QByteArray& text)
{
    // Keys and group names as the INI writer escapes them: letters, digits,
    // "_-." and escapes; nothing of a damaged XML file passes for one.
    auto escapedName = [](const QByteArray& name) {
        if (name.isEmpty())
            return false;
        for (const char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || c == '%' || c == '\\'))
                return false;
        return true;
    };
    for (const QByteArray& raw : text.split('\n')) {
        // Trimming also removes the carriage return of files with CRLF line ends.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // For "[General]", 9 characters long, the 7 between the brackets are checked; "[]"
            // leaves an empty name and is refused.
            if (!line.endsWith(']') || !escapedName(line.mid(1, line.size() - 2)))
                return false;
            continue;
        }
        const int equals = line.indexOf('=');
        // Covers both a missing equals sign (-1) and a line with nothing before it (0). The value
        // after the sign is not checked.
        if (equals <= 0 || !escapedName(line.left(equals).trimmed()))
            return false;
    }
    return true;
}

// Has four outcomes for a file that is there: a readable property list is left alone, INI text is
// rewritten in place, a blank file is noted, and the rest is set aside. It can be called
// repeatedly, as both classes do at start-up: a converted file reads as a property list the next
// time and ends the call early.
void CAppVariableInfo::ConvertOlderSettingsFile(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link with a missing target would count as absent; the second
    // test lets it go on to the reading below.
    if (!info.exists() && !info.isSymLink())
        return;
    // Saving over a file that could not be read would lose it.
    // Every damaged copy is kept, as the profile files' are: a second one
    // never replaces the first.
    auto setAside = [&path](const QString& reason) {
        const QString aside = KeepFileAside(path);
        if (!aside.isEmpty())
            LogError(QString("Unreadable settings file set aside (%1): %2").arg(reason, aside));
        else
            LogError(QString("Unreadable settings file could not be set aside (%1): %2").arg(reason, path));
        // Noted whether or not the move worked; an empty second field means the file is still in
        // its place.
        Note(UnreadSettings{path, aside, false});
    };
    // Only a regular file of sensible size is read: a FIFO, a device or a
    // folder in its place is moved away, never waited on.
    QByteArray text;
    try {
        const std::string bytes =
            QuentaBased::read_stored_file(path.toLocal8Bit().constData(), CPlistSettingsFormat::kMaxFileBytes);
        text = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    } catch (CBaseException& e) {
        setAside(QString::fromUtf8(e.GetExceptionMsg()));
        return;
    }
    // White space alone counts as empty too. The file stays where it is, and the note carries true
    // to mark this case.
    if (text.trimmed().isEmpty()) {
        // Nothing to keep, but the user finds the defaults where the settings were.
        Note(UnreadSettings{path, QString(), true});
        return;
    }
    // The format is told by reading the whole file: a property list that
    // does not read whole is damage, not the older INI text.
    QSettings::SettingsMap plist;
    // Only the answer matters here; the values read are not used. This is the usual way out once a
    // file has been converted.
    if (CPlistSettingsFormat::ReadText(text, plist))
        return;
    if (!IsOlderIniText(text)) {
        setAside(QStringLiteral("neither a property list nor the older INI text"));
        return;
    }

    QSettings::SettingsMap values;
    {
        // Qt parses the file itself this time, which also undoes the INI escapes. The scope ends
        // this object before the file is replaced.
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            setAside(QStringLiteral("INI text that does not read"));
            return;
        }
        // Keys inside a group come with its name in front, as "group/key", and are stored under
        // that full name.
        for (const QString& key : ini.allKeys())
            values.insert(key, LegacyIniValue(key, ini.value(key)));
    }
    QByteArray converted;
    QBuffer out(&converted);
    // The steps run in order and stop at the first failure, so the file is replaced only once the
    // whole property list stands in memory.
    if (!out.open(QIODevice::WriteOnly) || !CPlistSettingsFormat::Write(out, values) ||
        !QuentaBased::CallGuardedVoid(__LINE__, kSourceFile, [&] {
            QuentaBased::save_stored_file(path.toLocal8Bit().constData(), converted.constData(),
                                          static_cast<size_t>(converted.size()), 0600);
        }))
        LogError(QString("Could not rewrite the settings file as a property list: %1").arg(path));
}

QString CAppVariableInfo::ProgramFolder()
{
    // Qt answers only with an application object, and prints a warning
    // without one.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Cuts the program's own name off its path: "/opt/x/bin/prog" gives "/opt/x/bin".
    return QFileInfo(QString::fromStdString(QuentaBased::get_executable_path())).absolutePath();
}

CAppVariableInfo* CAppVariableInfo::GetInstance()
{
    // The first call does all the loading, so the Qt names that place the settings folder must be
    // set before it.
    static CAppVariableInfo pStaticInstance;
    return &pStaticInstance;
}

CAppVariableInfo::CAppVariableInfo() : m_pReader(new QXmlStreamReader)
{
    // The defaults go first: ReadInfos may set the hardware's default decoder, which InitInfos
    // falls back on when a saved decoder cannot be used.
    ReadInfos();
    InitInfos();
    // What was read from a settings file is what it holds: only later
    // changes are saved. Without one, the first exit writes it.
    if (m_nChanges > 0)
        m_nSyncedChanges = m_nChanges;
}

CAppVariableInfo::~CAppVariableInfo()
{
    // Saves at program exit only when the shipped defaults ask for it and something changed since
    // the last save. Defaults stored by a mere lookup count as changes.
    if (ExitSyncRequested() && m_nSyncedChanges != m_nChanges)
        Sync();
    delete m_pReader;
}

bool CAppVariableInfo::ExitSyncRequested() const
{
    // The shipped value is text: Qt reads "false", "0" and the empty text as false and other texts
    // as true. A missing key gives false.
    return m_defaults.value(DEF_XML_BOOL_SYNC_EXIT).toBool();
}

// The single place in this code that writes m_values, so that m_nChanges keeps step with it. A
// direct insert elsewhere would not be seen by the destructor's check.
void CAppVariableInfo::StoreValue(const QString& sKey, const QVariant& value)
{
    // A value set again as it stands is no change: the settings file is
    // not rewritten for it.
    auto held = m_values.constFind(sKey);
    // The types are compared as well because Qt's comparison converts: the text "1" equals the
    // integer 1, yet replacing one by the other is a change worth saving.
    if (held != m_values.constEnd() && held.value() == value && held.value().userType() == value.userType())
        return;
    m_values.insert(sKey, value);
    ++m_nChanges;
}

QString CAppVariableInfo::ShippedText(const QString& sKey) const
{
    // Reads the shipped layer only, whatever the user has set, and gives an empty text for a key
    // it lacks.
    return m_defaults.value(sKey).toString();
}

QString CAppVariableInfo::SettingsFilePath()
{
    return CSysPathsEnumerater::EnumSystemPath(SYSPATH_APP_HOME) + QDir::separator() + VARIABLE_INFO_SETTINGS_FILE_NAME;
}

// Fills m_defaults from the attributes of the last "DefaultInfo" element. Without the file it
// returns false early; the constructor goes on regardless, with only the computed defaults to
// offer.
bool CAppVariableInfo::ReadInfos()
{
    QFile file(ProgramFolder() + QDir::separator() + DEF_XML_DEFAULTINFO_NAME + ".xml");
    if (!file.open(QIODevice::ReadOnly))
        return false;

    QXmlStreamAttributes attributes;
    m_pReader->clear();
    m_pReader->setDevice(&file);
    // The end is also reported after an XML error, so the attributes gathered up to that point are
    // still used.
    while (!m_pReader->atEnd()) {
        m_pReader->readNext();
        if (m_pReader->isStartElement() && m_pReader->name() == QLatin1String(DEF_XML_DEFAULTINFO_NAME))
            attributes = m_pReader->attributes();
    }
    // Detached because the file object ends with this method while the reader lives on.
    m_pReader->setDevice(nullptr);
    file.close();

    for (const QXmlStreamAttribute& attribute : qAsConst(attributes)) {
        const QString value = attribute.value().toString();
        m_defaults.insert(attribute.name().toString(), value.isNull() ? QString("") : value);
    }

    CHardwareInfo* hardware = CHardwareInfo::GetInstance();
    // A missing or non-numeric text gives 0, so decoder 0 is then the one tried.
    const int decoder = static_cast<int>(m_defaults.value(VARIABLE_INFO_H264DECODER_INDEX).toString().toUInt());
    if (hardware->EnableH264Decoder(decoder))
        hardware->SetDefaultDecoder(decoder);

    // Comes after the attributes are in, so that it covers a colour left empty as well as one left
    // out.
    if (m_defaults.value(VARIABLE_INFO_URL_COLOR).toString().isEmpty())
        m_defaults.insert(VARIABLE_INFO_URL_COLOR, QString("ffffff"));
    return true;
}

// Loads the settings file into m_values, then corrects the choices this machine cannot honour. The
// corrections count as loaded, since the constructor marks the state as saved afterwards; they
// reach the file with the next save.
void CAppVariableInfo::InitInfos()
{
    const QString path = SettingsFilePath();
    ConvertOlderSettingsFile(path);
    QSettings settings(path, CPlistSettingsFormat::Format());
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        StoreValue(key, BooleanText(settings.value(key)));

    CHardwareInfo* hardware = CHardwareInfo::GetInstance();
    // A setting the file lacks is left out on purpose here and below: GetInfoValue then works out
    // its default from the hardware when it is first asked for.
    if (m_values.contains(VARIABLE_INFO_H264DECODER_INDEX)) {
        const int decoder = m_values.value(VARIABLE_INFO_H264DECODER_INDEX).toInt();
        if (!hardware->EnableH264Decoder(decoder))
            StoreValue(VARIABLE_INFO_H264DECODER_INDEX, hardware->GetDefaultDecoder());
    }
    // A saved true survives only if the hardware agrees; a saved false stays false.
    if (m_values.contains(VARIABLE_INFO_USEAMDENC))
        StoreValue(VARIABLE_INFO_USEAMDENC,
                   m_values.value(VARIABLE_INFO_USEAMDENC).toBool() && hardware->EnableUseAMDEnc());
    if (m_values.contains(VARIABLE_INFO_USECUDAENC))
        StoreValue(VARIABLE_INFO_USECUDAENC,
                   m_values.value(VARIABLE_INFO_USECUDAENC).toBool() && hardware->EnableUseCUDAEnc());
}

// Looks for the held value, then for a default if no fallback is given, then takes the fallback,
// and stores the answer. A given fallback beats the shipped default: with 3 shipped, nothing held
// and 5 passed, the answer is 5 and 5 is what gets saved.
QVariant CAppVariableInfo::GetInfoValue(QString sKey, QVariant fallback)
{
    // Never answered from the store, because the skin's folder may have gone since the path was
    // worked out.
    if (sKey == QLatin1String(VARIABLE_INFO_CURSKIN_PATH)) {
        const QString storeName = GetInfoValue(DEF_XML_STR_SKIN_DIR_NAME, QVariant()).toString();
        const QString skinName = GetInfoValue(VARIABLE_INFO_CURSKIN_NAME, QVariant()).toString();
        QString path = ProgramFolder() + QDir::separator() + storeName + QDir::separator() + skinName;
        // With an empty skin name the path would be that of the folder holding the skins, which
        // can exist and pass for a skin. The default taken instead also puts "CurSkinName" back to
        // the shipped one, so name and path still match.
        if (m_values.value(VARIABLE_INFO_CURSKIN_NAME).toString().isEmpty() ||
            !QuentaBased::dir_exists(path.toUtf8().constData()))
            path = GetInfoDefaultValue(VARIABLE_INFO_CURSKIN_PATH).toString();
        StoreValue(VARIABLE_INFO_CURSKIN_PATH, path);
        return path;
    }

    auto held = m_values.constFind(sKey);
    if (held != m_values.constEnd())
        return held.value();

    // A null text counts as no fallback too, not only an invalid value; an empty but non-null text
    // is a real fallback.
    if (fallback.isNull()) {
        const QVariant def = GetInfoDefaultValue(sKey);
        // Some defaults store themselves while being worked out; storing the same value again is
        // no further change.
        if (def.isValid()) {
            StoreValue(sKey, def);
            return def;
        }
    }
    // The first answer sticks: a later call with another fallback gets the value stored here, even
    // if that value is null.
    StoreValue(sKey, fallback);
    return fallback;
}

// Stores a value, but first refuses hardware choices this machine does not offer; on false nothing
// has changed. The file is not written here, only by a later save.
bool CAppVariableInfo::SetInfoValue(QString sKey, QVariant value)
{
    CHardwareInfo* hardware = CHardwareInfo::GetInstance();
    // The value itself is not looked at, so switching the encoder off is refused as well where it
    // is not available.
    if (sKey == QLatin1String(VARIABLE_INFO_USECUDAENC) && !hardware->EnableUseCUDAEnc())
        return false;
    if (sKey == QLatin1String(VARIABLE_INFO_USEAMDENC) && !hardware->EnableUseAMDEnc())
        return false;
    // Text that is no number converts to 0 and is judged as decoder 0.
    if (sKey == QLatin1String(VARIABLE_INFO_H264DECODER_INDEX) && !hardware->EnableH264Decoder(value.toInt()))
        return false;

    StoreValue(sKey, value);
    // Keeps skin name and path in step: with "/s" held as "SkinsStorePath", the name "Dark" gives
    // the path "/s/Dark", and setting the path "/s/Dark" gives the name "Dark".
    if (sKey == QLatin1String(VARIABLE_INFO_CURSKIN_NAME)) {
        StoreValue(VARIABLE_INFO_CURSKIN_PATH,
                   m_values.value(VARIABLE_INFO_SKINS_STORE_PATH).toString() + QDir::separator() + value.toString());
    } else if (sKey == QLatin1String(VARIABLE_INFO_CURSKIN_PATH)) {
        const std::string name = QuentaBased::extract_file_name(value.toString().toUtf8().constData());
        StoreValue(VARIABLE_INFO_CURSKIN_NAME, QString::fromUtf8(name.c_str()));
    }
    return true;
}

// Works out defaults that depend on the machine or the user's folders and takes the others from
// the shipped layer. It is not a pure read: some branches create a folder, and those for the skins
// and the video library store values as they go.
QVariant CAppVariableInfo::GetInfoDefaultValue(QString sKey)
{
    const QString sep = QDir::separator();
    if (sKey == QLatin1String(VARIABLE_INFO_OUTPUTPATH))
        return GetDefaultOutputPath();
    if (sKey == QLatin1String(VARIABLE_INFO_AUDIOREPLACEFILE_PATH))
        return CSysPathsEnumerater::EnumSystemPath(SYSPATH_USER_MUSIC);
    if (sKey == QLatin1String(VARIABLE_INFO_SNAPSHOTSAVEPATH))
        return GetSnapShotDefaultSavePath();
    if (sKey == QLatin1String(VARIABLE_INFO_IMPORTFILE_PATH))
        return CSysPathsEnumerater::EnumSystemPath(SYSPATH_USER_MOVIES);
    if (sKey == QLatin1String(VARIABLE_INFO_SKINS_STORE_PATH)) {
        StoreValue(VARIABLE_INFO_SKINS_STORE_PATH, ProgramFolder() + sep + ShippedText(DEF_XML_STR_SKIN_DIR_NAME));
        return m_values.value(VARIABLE_INFO_SKINS_STORE_PATH);
    }
    if (sKey == QLatin1String(VARIABLE_INFO_CURSKIN_PATH)) {
        // The name is stored along with the path being returned, or "CurSkinName" could go on
        // naming a skin that the path no longer points to.
        StoreValue(VARIABLE_INFO_CURSKIN_NAME, ShippedText(VARIABLE_INFO_CURSKIN_NAME));
        return ProgramFolder() + sep + ShippedText(DEF_XML_STR_SKIN_DIR_NAME) + sep +
               ShippedText(VARIABLE_INFO_CURSKIN_NAME);
    }
    if (sKey == QLatin1String(VARIABLE_INFO_SAMPLEEXAMPLE_PATH))
        return ProgramFolder() + sep + ShippedText(VARIABLE_INFO_SAMPLEEXAMPLE_PATH);
    if (sKey == QLatin1String(VARIABLE_INFO_LAST_LANGUAGE_NAME))
        return QString(FIXED_INFO_DEFAULT_APP_LANGUAGE);
    if (sKey == QLatin1String(VARIABLE_INFO_H264DECODER_INDEX))
        return CHardwareInfo::GetInstance()->GetDefaultDecoder();
    if (sKey == QLatin1String(VARIABLE_INFO_USEAMDENC))
        return CHardwareInfo::GetInstance()->EnableUseAMDEnc();
    if (sKey == QLatin1String(VARIABLE_INFO_USECUDAENC))
        return CHardwareInfo::GetInstance()->EnableUseCUDAEnc();
    if (sKey == QLatin1String(VARIABLE_INFO_VIDEOLIB_PATHS)) {
        // A list with one element, the default output folder, which this call also creates if
        // needed.
        const QStringList paths(GetDefaultVideoLibPath());
        StoreValue(VARIABLE_INFO_VIDEOLIB_PATHS, paths);
        return paths;
    }
    // An invalid result tells GetInfoValue and its like that there is no default, as opposed to an
    // empty one.
    const QVariant shipped = m_defaults.value(sKey);
    return shipped.isValid() ? shipped : QVariant();
}

// Puts one setting back to its default in memory. False means that the key has neither a computed
// nor a shipped default, and its value stays.
bool CAppVariableInfo::Reset(const QString& sKey)
{
    const QString sep = QDir::separator();
    if (sKey == QLatin1String(VARIABLE_INFO_OUTPUTPATH) || sKey == QLatin1String(VARIABLE_INFO_AUDIOREPLACEFILE_PATH) ||
        sKey == QLatin1String(VARIABLE_INFO_SNAPSHOTSAVEPATH) || sKey == QLatin1String(VARIABLE_INFO_IMPORTFILE_PATH) ||
        sKey == QLatin1String(VARIABLE_INFO_SAMPLEEXAMPLE_PATH) ||
        sKey == QLatin1String(VARIABLE_INFO_LAST_LANGUAGE_NAME) ||
        sKey == QLatin1String(VARIABLE_INFO_H264DECODER_INDEX) || sKey == QLatin1String(VARIABLE_INFO_USEAMDENC) ||
        sKey == QLatin1String(VARIABLE_INFO_USECUDAENC)) {
        // These defaults are worked out afresh, so a changed folder or hardware state shows in the
        // result.
        StoreValue(sKey, GetInfoDefaultValue(sKey));
        return true;
    }
    if (sKey == QLatin1String(VARIABLE_INFO_CURSKIN_NAME) || sKey == QLatin1String(VARIABLE_INFO_CURSKIN_PATH)) {
        StoreValue(VARIABLE_INFO_CURSKIN_NAME, ShippedText(VARIABLE_INFO_CURSKIN_NAME));
        StoreValue(VARIABLE_INFO_CURSKIN_PATH,
                   ShippedText(VARIABLE_INFO_SKINS_STORE_PATH) + sep + ShippedText(VARIABLE_INFO_CURSKIN_NAME));
        return true;
    }
    // "VideoLibPaths" arrives here as well, so it gets the list that ResetVideoLibPaths prepared
    // in m_defaults.
    if (m_defaults.contains(sKey)) {
        StoreValue(sKey, m_defaults.value(sKey));
        return true;
    }
    return false;
}

// Resets only the keys named in this method; other settings keep their values. Nothing reaches the
// file before the next save.
void CAppVariableInfo::ResetAll()
{
    const QString sep = QDir::separator();
    const char* const before[] = {VARIABLE_INFO_OUTPUTPATH, VARIABLE_INFO_AUDIOREPLACEFILE_PATH,
                                  VARIABLE_INFO_SNAPSHOTSAVEPATH, VARIABLE_INFO_IMPORTFILE_PATH};
    // Asking for the output and snapshot defaults also creates their folders again if they are
    // gone.
    for (const char* key : before)
        StoreValue(key, GetInfoDefaultValue(key));
    StoreValue(VARIABLE_INFO_CURSKIN_PATH,
               ShippedText(VARIABLE_INFO_SKINS_STORE_PATH) + sep + ShippedText(VARIABLE_INFO_CURSKIN_NAME));
    const char* const after[] = {VARIABLE_INFO_SAMPLEEXAMPLE_PATH, VARIABLE_INFO_LAST_LANGUAGE_NAME,
                                 VARIABLE_INFO_H264DECODER_INDEX, VARIABLE_INFO_USEAMDENC, VARIABLE_INFO_USECUDAENC};
    for (const char* key : after)
        StoreValue(key, GetInfoDefaultValue(key));
}

// Merges the changes into what the file holds and replaces it. A file with a=1 and b=2, given b=3
// and c=4, ends as a=1, b=3, c=4. No key is ever removed, so dropping a setting from memory does
// not delete it from the file.
bool CAppVariableInfo::SaveSettingsFile(const QString& path, const QSettings::SettingsMap& changes)
{
    // Keys the file holds that are not changed are written back as they are.
    QSettings::SettingsMap values;
    try {
        const std::string held =
            QuentaBased::read_stored_file(path.toLocal8Bit().constData(), CPlistSettingsFormat::kMaxFileBytes);
        // Drops whatever part was read before the failure; the new file then holds the changes
        // alone.
        if (!CPlistSettingsFormat::ReadText(QByteArray(held.data(), static_cast<int>(held.size())), values))
            values.clear();
    } catch (CBaseException&) {
        values.clear();
    }
    // Laid over the file's values last, so that the changes win.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        values.insert(it.key(), it.value());
    QByteArray text;
    QBuffer buffer(&text);
    const bool made = buffer.open(QIODevice::WriteOnly) && CPlistSettingsFormat::Write(buffer, values);
    buffer.close();
    // The first save makes the folder, as the settings reader expects it.
    QDir().mkpath(QFileInfo(path).path());
    // The file holds the upload account: a new one is its owner's alone, and
    // later saves keep the permissions of the file they replace. A save that
    // does not reach the disk whole leaves the file as it was.
    const bool saved = made && QuentaBased::CallGuardedVoid(__LINE__, kSourceFile, [&] {
                           QuentaBased::save_stored_file(path.toLocal8Bit().constData(), text.constData(),
                                                         static_cast<size_t>(text.size()), 0600);
                       });
    if (saved)
        return true;
    // Building the list records no error of its own, unlike a guarded write, so one is set here.
    // The log line below can then take its message from the error record in both cases.
    if (!made)
        GetQuentaException()->SetException(QB_ERR_FILE_IO, "The settings could not be put as a property list", __LINE__,
                                           kSourceFile);
    LogError(QString("Write settings file error: %1: %2")
                 .arg(path, QString::fromUtf8(GetQuentaException()->GetExceptionMsg())));
    return false;
}

// Saves all held settings, changed or not. Booleans go out as the texts "true" and "false", which
// BooleanText turns back on loading.
bool CAppVariableInfo::Sync()
{
    QSettings::SettingsMap changes;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        // Left out of the changes only: an entry the file already has survives through the merge
        // in SaveSettingsFile.
        if (it.key() == QLatin1String(FIXED_INFO_INSTALL_PACKAGE_NAME))
            continue;
        if (it.value().type() == QVariant::Bool)
            changes.insert(it.key(), it.value().toBool() ? QString("true") : QString("false"));
        else
            changes.insert(it.key(), it.value());
    }
    // The saved counter stays behind after a failure, so the destructor still sees unsaved changes
    // and can try again.
    if (!SaveSettingsFile(SettingsFilePath(), changes))
        return false;
    m_nSyncedChanges = m_nChanges;
    return true;
}

// True also when saving at exit is not asked for, as there is then nothing to fail. It saves
// without comparing the counters; after a success the destructor finds them equal and does not
// write again.
bool CAppVariableInfo::SyncOnExit()
{
    if (!ExitSyncRequested())
        return true;
    return Sync();
}

QString CAppVariableInfo::GetAppHomePath()
{
    return CSysPathsEnumerater::EnumSystemPath(SYSPATH_APP_HOME);
}

QString CAppVariableInfo::GetAppLogPath()
{
    // With the home folder "/h" and the application name "App" the result is "/h/Log/App.log".
    const QString folder = GetAppHomePath() + QDir::separator() + "Log";
    EnsureFolder(folder, __LINE__);
    return folder + QDir::separator() + QCoreApplication::applicationName() + ".log";
}

QString CAppVariableInfo::GetDefaultOutputPath()
{
    // The application name is read at each call, so before ReadInfos of CAppFixedInfo has set it
    // the folder would get another name.
    const QString folder = CSysPathsEnumerater::EnumSystemPath(SYSPATH_USER_MOVIES) + QDir::separator() +
                           QCoreApplication::applicationName();
    EnsureFolder(folder, __LINE__);
    return folder;
}

QString CAppVariableInfo::GetSnapShotDefaultSavePath()
{
    const QString folder = CSysPathsEnumerater::EnumSystemPath(SYSPATH_USER_PICTURES) + QDir::separator() +
                           QCoreApplication::applicationName();
    EnsureFolder(folder, __LINE__);
    return folder;
}

QString CAppVariableInfo::GetDefaultVideoLibPath()
{
    return GetDefaultOutputPath();
}

// Puts the default library folder at the head of the list in m_defaults. The user's setting and
// the change counter are not touched; Reset with this key copies the list over. With "/out" as the
// default, "/a", "/out" becomes "/out", "/a", or just "/out" when bClear is set.
void CAppVariableInfo::ResetVideoLibPaths(bool bClear)
{
    QStringList paths;
    if (m_defaults.contains(VARIABLE_INFO_VIDEOLIB_PATHS)) {
        // A shipped value is a single text, which Qt turns into a list of one element.
        paths = m_defaults.value(VARIABLE_INFO_VIDEOLIB_PATHS).toStringList();
        if (bClear)
            paths.clear();
    }
    const QString path = GetDefaultVideoLibPath();
    const int index = paths.indexOf(path);
    // Moving an entry that is already there avoids listing the folder twice.
    if (index >= 0)
        paths.move(index, 0);
    else
        paths.prepend(path);
    m_defaults.insert(VARIABLE_INFO_VIDEOLIB_PATHS, paths);
}
