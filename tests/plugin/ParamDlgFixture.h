#pragma once

// What the tests of the renderer's Render Setup page share: the plug-in's module with its
// templates and strings, a registry store in memory, TMP pointing at a temporary folder, the
// file name question switched on, a Render Setup rollup, and a renderer whose pages the test
// opens and reads.

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/host/Rollup.h"
#include "platform/user/Resources.h"
#include "platform/win/RegistryBackend.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererParamDlg.h"
#include "resources/PluginResources.h"
#include "system/files/LRegKey.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace plugin_test {

class ParamDlgFixture : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        SetModuleResources(Module(), &FindPluginResource);
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        for (const char* name : {"TMP", "TMPDIR"}) {
            const char* value = std::getenv(name);
            m_previousEnvironment.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("TMP", temp.Path().c_str(), 1);
        QXRendererParamDlg::SetFileNameQuestionOn(true);
        ASSERT_TRUE(rollup.Create(nullptr));
        // Shown, as the host shows it: hidden controls take no part in a radio group.
        ShowWindow(rollup.Window(), SW_SHOW);
    }

    void TearDown() override {
        for (QXRendererParamDlg*& page : pages) {
            if (page != nullptr) {
                page->DeleteThis();
                page = nullptr;
            }
        }
        for (const auto& [name, value] : m_previousEnvironment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
        SetModuleResources(Module(), nullptr);
        PluginFixture::TearDown();
    }

    /// Opens the renderer's page of the form asked for (the progress form with `progress`).
    QXRendererParamDlg* Open(bool progress = false) {
        auto* page =
            static_cast<QXRendererParamDlg*>(renderer.CreateParamDialog(&rollup, progress));
        pages[progress ? 1 : 0] = page;
        return page;
    }

    /// The control `id` of the normal page (or of `page`).
    HWND Item(int id, const QXRendererParamDlg* page = nullptr) const {
        return GetDlgItem((page != nullptr ? page : pages[0])->Window(), id);
    }
    bool Checked(int id) const { return IsDlgButtonChecked(pages[0]->Window(), id) == BST_CHECKED; }
    std::string Text(int id, const QXRendererParamDlg* page = nullptr) const {
        char text[1024] = {};
        GetWindowTextA(Item(id, page), text, sizeof(text));
        return text;
    }
    /// A click on the button `id` of the normal page.
    void Click(int id) const { SendMessageA(Item(id), BM_CLICK, 0, 0); }

    /// The registry's folder last chosen for `extension`; "<none>" when there is none.
    static std::string SavedFolder(const char* extension) {
        LRegKey key(QXRendererParamDlg::kRegistryKey, false);
        XAString<char> text;
        return key.ReadString((std::string("SavePath.") + extension).c_str(), &text) ? text.CStr()
                                                                                     : "<none>";
    }
    static void SetSavedFolder(const char* extension, const std::string& folder) {
        LRegKey key(QXRendererParamDlg::kRegistryKey, true);
        ASSERT_TRUE(
            key.WriteString((std::string("SavePath.") + extension).c_str(), folder.c_str()));
    }

    /// The temporary folder TMP names, in the system's form with its trailing separator.
    std::string TempFolderPath() const { return WindowsPath(temp.Path().string()) + "\\"; }

    TempFolder temp;
    RenderSetupRollup rollup;
    LVorpaneRenderer renderer;
    QXRendererParamDlg* pages[2] = {nullptr, nullptr};

private:
    std::unique_ptr<RegistryBackend> m_previousRegistry;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previousEnvironment;
};

} // namespace plugin_test
