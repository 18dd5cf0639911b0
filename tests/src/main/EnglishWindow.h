#pragma once

// The main window as a start in English opens it, with the profiles, icons
// and skin of the build beside the test.

#include "MainWindowTestKit.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "IVantrel.h"
#include "main/mainwindow.h"

#include <memory>

namespace MainWindowTest {

// The window as a start with `language` stored opens it.
inline std::unique_ptr<Fablecut::MainWindow> OpenWindowIn(const char* app, const char* language)
{
    GuiTest::App(app);
    for (const char* name : {"all_profile.xml", "profile", "ICON"})
        ShipFromBuild(name);
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
    settings->SetInfoValue("LastUseLanguage", QString::fromLatin1(language));
    IVantrel* platform = CreateVantrel();
    platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
    platform->GetLanguageProvider()->SetLanguage(language);
    return std::make_unique<Fablecut::MainWindow>(platform, nullptr);
}

inline std::unique_ptr<Fablecut::MainWindow> OpenEnglishWindow(const char* app)
{
    return OpenWindowIn(app, "en_US");
}

} // namespace MainWindowTest
