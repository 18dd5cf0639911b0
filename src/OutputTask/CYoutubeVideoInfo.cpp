/*
 * Holds the category terms and the defaults of an upload's metadata. GetDefaultValue is the source
 * of the defaults, resetInfoValue writes one of them into its member, and resetAll, which the
 * constructor also runs, does so for all five fields.
 */
#include "CYoutubeVideoInfo.h"

#include <QCoreApplication>

// The order must match YoutubeVideoCategory: YOUTUBE_CATEGORY_GAMES is 9 and so finds "Games". One
// term too many does not compile, but one too few leaves a null pointer at the end.
const char* const STR_YOUTUBE_VIDEO_CATEGORY[YOUTUBE_CATEGORY_COUNT] = {
    "Undefined",
    "Film",
    "Autos",
    "Music",
    "Animals",
    "Sports",
    "Travel",
    "Shortmov",
    "Videoblog",
    "Games",
    "Comedy",
    "People",
    "News",
    "Entertainment",
    "Education",
    "Howto",
    "Nonprofit",
    "Tech",
    "Movies_Anime_animation",
    "Movies",
    "Movies_Comedy",
    "Movies_Documentary",
    "Movies_Action_adventure",
    "Movies_Classics",
    "Movies_Foreign",
    "Movies_Horror",
    "Movies_Drama",
    "Movies_Family",
    "Movies_Shorts",
    "Shows",
    "Movies_Sci_fi_fantasy",
    "Movies_Thriller",
    "Trailers",
};

CYoutubeVideoInfo::CYoutubeVideoInfo()
{
    // The texts are translated at this moment, so a later change of language does not reach an
    // object that already exists.
    resetAll();
}

CYoutubeVideoInfo::~CYoutubeVideoInfo() = default;

QVariant CYoutubeVideoInfo::GetDefaultValue(InfoType nType)
{
    switch (nType) {
    // The texts the user starts from are in the user's language.
    case INFO_TITLE: return QCoreApplication::translate("CYoutubeVideoInfo", STR_YOUTUBE_UPLOAD_DEFAULT_TITLE);
    case INFO_KEYWORDS: return QCoreApplication::translate("CYoutubeVideoInfo", STR_YOUTUBE_UPLOAD_DEFAULT_TAG);
    // Stored as int because resetInfoValue reads it back with toInt and casts it to the enum.
    case INFO_CATEGORY: return int(YOUTUBE_CATEGORY_FILM);
    case INFO_DESCRIPTION:
        return QCoreApplication::translate("CYoutubeVideoInfo", STR_YOUTUBE_UPLOAD_DEFAULT_DECRIPTION);
    case INFO_ACCESSTYPE: return int(YOUTUBE_ACCESS_PUBLIC);
    }
    return QVariant();
}

void CYoutubeVideoInfo::resetInfoValue(InfoType nType)
{
    const QVariant value = GetDefaultValue(nType);
    switch (nType) {
    case INFO_TITLE: m_sTitle = value.toString(); break;
    case INFO_KEYWORDS: m_sKeywords = value.toString(); break;
    case INFO_CATEGORY: m_nCategory = static_cast<YoutubeVideoCategory>(value.toInt()); break;
    case INFO_DESCRIPTION: m_sDescription = value.toString(); break;
    case INFO_ACCESSTYPE: m_nAccessType = static_cast<YoutubeVideoAccessType>(value.toInt()); break;
    }
}

void CYoutubeVideoInfo::resetAll()
{
    resetInfoValue(INFO_TITLE);
    resetInfoValue(INFO_KEYWORDS);
    resetInfoValue(INFO_CATEGORY);
    resetInfoValue(INFO_DESCRIPTION);
    resetInfoValue(INFO_ACCESSTYPE);
}
