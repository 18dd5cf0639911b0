#pragma once

// The main window as a start in English opens it, with the profiles, icons
// and skin of the build beside the test.

#include "MainWindowTestKit.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "IVantrel.h"
#include "main/mainwindow.h"

#include <memory>

namespace MainWindowTest {

inline std::unique_ptr<Fablecut::MainWindow> OpenEnglishWindow(const char* app)
{
    GuiTest::App(app);
    for (const char* name : {"all_profile.xml", "profile", "ICON"})
        ShipFromBuild(name);
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
    settings->SetInfoValue("LastUseLanguage", QStringLiteral("en_US"));
    IVantrel* platform = CreateVantrel();
    platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
    platform->GetLanguageProvider()->SetLanguage("en_US");
    return std::make_unique<Fablecut::MainWindow>(platform, nullptr);
}

} // namespace MainWindowTest
