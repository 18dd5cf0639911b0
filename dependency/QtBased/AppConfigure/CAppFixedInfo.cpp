/*
 * Loads the product information from an XML file into a map and answers lookups from that map.
 * ReadInfos fills it from the en_US file, then AfterReadKeyInfos adjusts the brand and gives Qt
 * its names; ReadURLInfos later overwrites the web addresses alone. Both readings use the one XML
 * reader member, clearing it first and detaching it from the file afterwards, so they must not
 * overlap. GetLastUsedLanguage stands apart: it works on the settings file through static
 * functions and leaves the map alone.
 */
#include "CAppFixedInfo.h"

#include "CAppVariableInfo.h"
#include "CPlistSettingsFormat.h"

#include "AppConfigDefines.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "DevUtils/sys_pathutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

namespace {

const char* const kSourceFile = "CAppFixedInfo";

// The keys a language change reads again, in this order.
const char* const kUrlKeys[] = {
    FIXED_INFO_HOMEPAGEURL,     FIXED_INFO_UPDATEURL,   FIXED_INFO_SUPPORTEMAIL, FIXED_INFO_ORG_HOMEPAGE_URL,
    FIXED_INFO_ONLINE_HELP_URL, FIXED_INFO_ENCODER_URL, FIXED_INFO_DECODER_URL,  FIXED_INFO_DVD_KNOWLEDGE_URL,
};

// Values are held as texts; an attribute without text is the empty text, never a null one.
QString NonNullText(const QStringRef& value)
{
    // An attribute the element lacks arrives as a null reference, which isEmpty covers as well.
    return value.isEmpty() ? QString("") : value.toString();
}

} // namespace

CAppFixedInfo* CAppFixedInfo::GetInstance()
{
    static CAppFixedInfo instance;
    return &instance;
}

CAppFixedInfo::CAppFixedInfo() : m_pReader(new QXmlStreamReader) {}

CAppFixedInfo::~CAppFixedInfo()
{
    delete m_pReader;
}

QString CAppFixedInfo::ConfigFilePath(const QString& sLanguage) const
{
    return CAppVariableInfo::ProgramFolder() + QDir::separator() + DEFAULT_STR_RAEDXML_NAME + "." + sLanguage + ".xml";
}

bool CAppFixedInfo::ReadInfos()
{
    // A throw inside the lambda is recorded and comes back as the first argument, false.
    return QuentaBased::CallGuarded(false, __LINE__, kSourceFile, [&]() {
        QFile file(ConfigFilePath(FIXED_INFO_DEFAULT_APP_LANGUAGE));
        if (!file.open(QIODevice::ReadOnly))
            throw CBaseException(QB_ERR_FILE_IO, "Open appconfig.xml file Error!", __LINE__, kSourceFile);

        // Only the last "AppConfig" element counts; an XML error ends the reading.
        QXmlStreamAttributes attributes;
        // Clearing drops the end or error state of an earlier document, which would otherwise end
        // the loop at once.
        m_pReader->clear();
        m_pReader->setDevice(&file);
        m_pReader->readNext();
        while (!m_pReader->atEnd()) {
            if (m_pReader->isStartElement() && m_pReader->name() == QLatin1String(DEFAULT_STR_RAEDXML_NAME))
                attributes = m_pReader->attributes();
            m_pReader->readNext();
        }
        // The file is a local object, so the reader must let go of it before it is destroyed.
        m_pReader->setDevice(nullptr);
        file.close();

        // Inserting replaces values key by key. A repeated call brings back the en_US web
        // addresses, while keys the file does not name stay as they were.
        for (const QXmlStreamAttribute& attribute : qAsConst(attributes))
            m_infos.insert(attribute.name().toString(), NonNullText(attribute.value()));
        AfterReadKeyInfos();
        return true;
    });
}

bool CAppFixedInfo::AfterReadKeyInfos()
{
    return QuentaBased::CallGuarded(false, __LINE__, kSourceFile, [&]() {
        QString brand = m_infos.value(FIXED_INFO_BRANDNAME).toString();
        // An empty text has no first character to index. Otherwise "abc" becomes "Abc".
        if (!brand.isEmpty())
            brand[0] = brand[0].toUpper();
        // The key is held from here on even when the file lacked it, with an empty text.
        m_infos.insert(FIXED_INFO_BRANDNAME, brand.isNull() ? QString("") : brand);
        QCoreApplication::setOrganizationName(m_infos.value(FIXED_INFO_APP_IDENTIFIER).toString());
        QCoreApplication::setApplicationName(m_infos.value(FIXED_INFO_PRODUCTNAME).toString());
        return true;
    });
}

bool CAppFixedInfo::ReadURLInfos(QString sLanguage)
{
    if (sLanguage.isEmpty())
        sLanguage = FIXED_INFO_DEFAULT_APP_LANGUAGE;
    QFile file(ConfigFilePath(sLanguage));
    // Leaving before the map is touched keeps the addresses of the previous language.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;

    m_pReader->clear();
    m_pReader->setDevice(&file);
    m_pReader->readNext();
    // Each matching element is applied as it is met, so the last one wins. A file without such an
    // element changes nothing and still gives true.
    while (!m_pReader->atEnd()) {
        if (m_pReader->isStartElement() && m_pReader->name() == QLatin1String(DEFAULT_STR_RAEDXML_NAME)) {
            const QXmlStreamAttributes attributes = m_pReader->attributes();
            // A key the language's file lacks becomes empty: it must not keep
            // another language's address.
            for (const char* key : kUrlKeys)
                m_infos.insert(key, NonNullText(attributes.value(QLatin1String(key))));
        }
        m_pReader->readNext();
    }
    m_pReader->setDevice(nullptr);
    file.close();
    return true;
}

QVariant CAppFixedInfo::GetInfoValue(const QString& sKey)
{
    return m_infos.value(sKey);
}

void CAppFixedInfo::GetLastUsedLanguage(QString& sLanguage)
{
    const QString path =
        CSysPathsEnumerater::EnumSystemPath(SYSPATH_APP_HOME) + QDir::separator() + VARIABLE_INFO_SETTINGS_FILE_NAME;
    // Must come before the settings are opened, because the property-list format below is not
    // meant for the older INI text.
    CAppVariableInfo::ConvertOlderSettingsFile(path);
    {
        // The inner scope ends this settings object before SaveSettingsFile may replace the file
        // under it.
        QSettings settings(path, CPlistSettingsFormat::Format());
        sLanguage = settings.value(VARIABLE_INFO_LAST_LANGUAGE_NAME).toString();
    }
    if (sLanguage.isEmpty()) {
        sLanguage = FIXED_INFO_DEFAULT_APP_LANGUAGE;
        // Only this key is passed: SaveSettingsFile merges it into what the file already holds.
        // The caller gets "en_US" even if the save fails.
        CAppVariableInfo::SaveSettingsFile(path, {{VARIABLE_INFO_LAST_LANGUAGE_NAME, sLanguage}});
    }
}
