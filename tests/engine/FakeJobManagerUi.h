#pragma once
// The job manager's questions answered from a script and its windows
// recorded, so engine tests run without a dialog or a box. The main window
// is a plain hidden-until-shown window, so ownership and visibility are real.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include "engine/JobManagerUi.h"

class FakeJobManagerUi final : public IJobManagerUi {
public:
    struct Question {
        HWND owner;
        std::wstring text;
        UINT type;
    };
    struct Answer {
        int button;
        bool tick = false;
    };

    FakeJobManagerUi() { m_previous = SetJobManagerUi(this); }
    ~FakeJobManagerUi() override
    {
        SetJobManagerUi(m_previous);
        if (m_main)
            ::DestroyWindow(m_main);
        for (auto& [id, window] : reports)
            ::DestroyWindow(window);
    }
    FakeJobManagerUi(const FakeJobManagerUi&) = delete;
    FakeJobManagerUi& operator=(const FakeJobManagerUi&) = delete;

    // What the next questions answer, in turn; with none left, IDNO.
    std::deque<Answer> answers;
    // What the files dialog answers; the torrents it was asked for.
    FilesDialogResult filesAnswer;
    std::vector<std::shared_ptr<const lt::torrent_info>> filesAsked;
    // The add-from-web dialog: the addresses it was opened with; a file
    // here is what it "downloaded".
    std::vector<std::wstring> urlsAsked;
    std::wstring urlFile;
    // The create-torrent dialog: how often it opened, with which owner; what it answers.
    int createTorrentShows = 0;
    HWND createTorrentOwner = nullptr;
    bool createTorrentWritten = false;
    std::wstring createdSeedFile;
    std::wstring createdContentFolder;
    // Everything asked or shown, in order.
    std::vector<Question> questions;
    std::vector<Question> messages;
    // The new-version question: what it answers and leaves the box at.
    int newVersionAnswer = IDNO;
    bool newVersionBoxLeft = true;
    std::vector<std::wstring> newVersionTexts;
    bool newVersionBoxShown = false; // the box's state when asked
    // The installer download: the versions asked for; whether it "started".
    std::vector<VersionTriple> installs;
    bool installStarts = false;
    // The translations dialog: how often it opened; the package and codes it "downloaded".
    int translationDialogs = 0;
    std::wstring translationPackage;
    std::vector<std::wstring> translationCodes;
    int mainWindowShows = 0;
    std::vector<unsigned> selectedJobs;
    int refreshes = 0;
    // The options dialog: each opening's owner and whether no main window existed.
    struct OptionsShown {
        HWND owner;
        bool noMainWindow;
    };
    std::vector<OptionsShown> optionsShown;
    std::function<void()> onOptions; // runs inside the dialog
    std::function<void()> onCloseMainWindow;
    // The report windows: plain hidden windows by job id, and every call
    // made for them in order ("show 3", "close 3", "hide 3", "activate 3").
    std::map<unsigned, HWND> reports;
    std::vector<std::string> reportCalls;

    FilesDialogResult AskForNewTorrent(HWND, const std::shared_ptr<const lt::torrent_info>& info) override
    {
        filesAsked.push_back(info);
        return filesAnswer;
    }
    bool AskForUrlDownload(HWND, const std::wstring& address, std::wstring& file,
                           std::wstring& downloadedFrom) override
    {
        urlsAsked.push_back(address);
        if (urlFile.empty())
            return false;
        file = urlFile;
        downloadedFrom = address;
        return true;
    }
    int AskAboutNewVersion(HWND, const std::wstring& text, bool& checkForUpdates) override
    {
        newVersionTexts.push_back(text);
        newVersionBoxShown = checkForUpdates;
        checkForUpdates = newVersionBoxLeft;
        return newVersionAnswer;
    }
    bool InstallUpdate(HWND, const VersionTriple& version) override
    {
        installs.push_back(version);
        return installStarts;
    }
    bool AskForTranslations(HWND, std::wstring& packageFile, std::vector<std::wstring>& codes) override
    {
        ++translationDialogs;
        if (translationPackage.empty())
            return false;
        packageFile = translationPackage;
        codes = translationCodes;
        return true;
    }
    int AskWithDoNotShowAgain(HWND owner, const std::wstring& text, UINT type, bool& ticked) override
    {
        questions.push_back({owner, text, type});
        Answer answer{IDNO};
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        ticked = answer.tick;
        questionOpen = true;
        if (onQuestion)
            onQuestion();
        questionOpen = false;
        return answer.button;
    }
    // True while a question is being asked (inside onQuestion), counted.
    bool ActivateOpenQuestion() override
    {
        ++activations;
        return questionOpen;
    }
    bool ShowCreateTorrent(HWND owner, std::wstring& seedFile, std::wstring& contentFolder) override
    {
        ++createTorrentShows;
        createTorrentOwner = owner;
        if (!createTorrentWritten)
            return false;
        seedFile = createdSeedFile;
        contentFolder = createdContentFolder;
        return true;
    }
    void ShowOptions(HWND owner, bool noMainWindow) override
    {
        optionsShown.push_back({owner, noMainWindow});
        if (onOptions)
            onOptions();
    }
    int ShowMessage(HWND owner, const std::wstring& text, UINT type) override
    {
        messages.push_back({owner, text, type});
        return IDOK;
    }
    HWND ShowMainWindow(HWND owner) override
    {
        ++mainWindowShows;
        if (!m_main)
            m_main = ::CreateWindowExW(0, L"STATIC", L"main window", WS_POPUP, 0, 0, 100, 100, owner, nullptr,
                                       nullptr, nullptr);
        ::ShowWindow(m_main, SW_SHOWNA);
        return m_main;
    }
    HWND GetMainWindow() override { return m_main; }
    void RefreshMainWindow() override { ++refreshes; }
    void SelectJobInMainWindow(unsigned id) override { selectedJobs.push_back(id); }
    void CloseMainWindow() override
    {
        if (onCloseMainWindow)
            onCloseMainWindow();
        if (m_main)
            ::DestroyWindow(m_main);
        m_main = nullptr;
    }

    HWND ShowReport(unsigned id) override
    {
        reportCalls.push_back("show " + std::to_string(id));
        HWND& window = reports[id];
        if (!window)
            window = ::CreateWindowExW(0, L"STATIC", L"report", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                       nullptr);
        return window;
    }
    void CloseReport(unsigned id) override
    {
        reportCalls.push_back("close " + std::to_string(id));
        if (auto it = reports.find(id); it != reports.end()) {
            ::DestroyWindow(it->second);
            reports.erase(it);
        }
    }
    void PostCloseReport(unsigned id) override { reportCalls.push_back("hide " + std::to_string(id)); }
    void ActivateReport(unsigned id) override { reportCalls.push_back("activate " + std::to_string(id)); }
    // The About dialog: the owners it was shown with.
    std::vector<HWND> aboutOwners;
    void ShowAbout(HWND owner) override { aboutOwners.push_back(owner); }

    // Splash windows: every request, in order; with splashWindows set, each
    // comes up as a plain hidden window (else no window, as without a page).
    struct SplashRequest {
        lt::sha1_hash hash;
        bool beforeDownload;
    };
    std::vector<SplashRequest> splashRequests;
    bool splashWindows = false;
    class FakeSplash final : public ISplashWindow {
    public:
        explicit FakeSplash(HWND window) : m_window(window) {}
        ~FakeSplash() override
        {
            if (::IsWindow(m_window))
                ::DestroyWindow(m_window);
        }
        HWND GetWindow() const override { return m_window; }

    private:
        HWND m_window;
    };
    std::shared_ptr<ISplashWindow> CreateSplash(const lt::sha1_hash& hash, bool beforeDownload) override
    {
        splashRequests.push_back({hash, beforeDownload});
        HWND window = splashWindows ? ::CreateWindowExW(0, L"STATIC", L"splash", WS_POPUP, 0, 0, 10, 10, nullptr,
                                                        nullptr, nullptr, nullptr)
                                    : nullptr;
        return std::make_shared<FakeSplash>(window);
    }

    // Runs inside a question, as the modal loop of a real box would let it.
    std::function<void()> onQuestion;
    bool questionOpen = false;
    int activations = 0;

private:
    IJobManagerUi* m_previous = nullptr;
    HWND m_main = nullptr;
};
