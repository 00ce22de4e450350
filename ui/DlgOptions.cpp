/*
 * Loads the user's choices into member flags and check boxes, lets the handlers react to clicks,
 * and carries everything out in one pass when OK is pressed. OnInitDialog fills the members from
 * the registry settings, the installation state and the running session, then shows them. OnOK
 * reads the controls back and hands over to Apply, which feeds the job manager and writes the
 * settings. The association and install buttons act at once instead of waiting for OK. The check
 * boxes hold the user's state between these steps, so most clicks need no handler.
 */
#include "ui/DlgOptions.h"

#include <commctrl.h>
#include <cwctype>
#include <libtorrent/session.hpp>

#include "core/Autorun.h"
#include "core/DecimalText.h"
#include "core/FirewallException.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/UserAdmin.h"
#include "core/WinException.h"
#include "engine/JobManager.h"
#include "engine/SessionSetup.h"
#include "engine/SetupProgram.h"
#include "ui/MessageBoxes.h"

namespace {

// The maker's page of common BitTorrent terms.
constexpr wchar_t kTermsPageAddress[] = L"http://www.corvane.invalid/terms/";

// Asked afresh at each use rather than remembered, so a registration that changes while the dialog
// is open is noticed by the next click.
bool IsInstalled()
{
    return CRegistrySettings::IsInstalledCopyRegistered(nullptr);
}

// The flag must hold its default before the call: m_confirmExit, for example, starts true and
// stays true when nothing is stored.
void ReadFlag(const wchar_t* subkey, const wchar_t* name, bool& flag)
{
    GetSettings()->GetBool(subkey, name, &flag); // a missing value keeps the default
}

// A pointer to member lets one table serve both loading and saving. The flags are private, so the
// table itself has to stand inside a member function.
struct CheckBinding {
    int id;
    bool CDlgOptions::*flag;
};

} // namespace

UINT CDlgOptions::AutorunChangedMessage()
{
    // Windows gives every process that registers the same string the same number, which is what
    // lets separate instances understand each other. Changing the string would cut this build off
    // from instances using the old one.
    static const UINT message = ::RegisterWindowMessageW(L"{BDEFC98D-45CA-4373-A5DB-38DFA9A83EB3}");
    return message;
}

LRESULT CDlgOptions::OnInitDialog(UINT, WPARAM, LPARAM noMainWindow, BOOL& handled)
{
    // Without a main window there is no other taskbar button, so the dialog asks for its own.
    if (noMainWindow)
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    CenterWindow();

    ReadFlag(L"Options", L"EnableLSD", m_lsd);
    ReadFlag(L"Options", L"EnableUPnP", m_upnp);
    ReadFlag(L"Options", L"EnableNAT-PMP", m_natpmp);
    ReadFlag(L"Options", L"EnableDHT", m_dht);
    ReadFlag(L"Options", L"RandomizePort", m_randomizePort);
    // Has to be loaded before UpdateOkShield below, which decides from m_firewall.
    ReadFlag(L"Options", L"AddFirewallException", m_firewall);

    const bool installed = IsInstalled();
    UpdateAssociateButton();
    ::EnableWindow(GetDlgItem(IDC_OPTIONS_AUTORUN), installed);
    // An installed copy has no use for the button; otherwise the shield announces the elevation
    // prompt to a user without administrator rights.
    if (installed)
        HideInstallButton();
    else if (!IsUserAdmin())
        ::SendMessageW(GetDlgItem(IDC_OPTIONS_INSTALL), BCM_SETSHIELD, 0, TRUE);

    m_autorun = IsAutorunEnabled(GetSettings());
    // The installation state is the default for both options. An installed copy without stored
    // values starts with them on; a copy that is not installed shows them off, whatever the
    // registry holds, because the reads below are skipped.
    m_checkAssociation = installed;
    m_checkForUpdate = installed;
    m_updateToBeta = false;
    m_techInfo = GetSettings()->GetDisplayTechInfo();
    if (installed) {
        ReadFlag(L"Options", L"CheckAssociation", m_checkAssociation);
        ReadFlag(L"Options", L"CheckForUpdate", m_checkForUpdate);
        ReadFlag(L"Options", L"UpdateToBeta", m_updateToBeta);
    }
    ReadFlag(L"View", L"ShowExitConfirmation", m_confirmExit);
    ReadFlag(L"View", L"ShowRemoveConfirmation", m_confirmRemove);
    ReadFlag(L"View", L"SingleWindow", m_singleWindow);

    CJobManager* manager = PeekJobManager();
    // m_initialPort keeps the session's port for comparison in Apply, while m_port follows the
    // edit field and the random button. Both are 0 when there is no session.
    m_port = m_initialPort = manager && manager->GetSession() ? manager->GetSession()->listen_port() : 0;

    UpdateOkShield();
    // The control may be subclassed only once. m_linkReady also tells Localize whether there is a
    // link to label.
    if (!m_linkReady) {
        m_linkReady = m_helpLink.SubclassWindow(GetDlgItem(IDC_OPTIONS_HELP_LINK)) != FALSE;
        if (m_linkReady)
            m_helpLink.SetLabel(TranslateString(IDS_OPTIONS_HELP_LINK));
    }
    // Copies the flags to the controls, so every flag must have its final value by now.
    ExchangeChecks(false);
    ShowPort();
    ::EnableWindow(GetDlgItem(IDC_OPTIONS_BETA), m_checkForUpdate);
    if (m_linkReady)
        m_helpLink.SetHyperLink(kTermsPageAddress);
    handled = FALSE; // on to the localization mix-in
    return TRUE;
}

void CDlgOptions::ExchangeChecks(bool save)
{
    static const CheckBinding bindings[] = {
        {IDC_OPTIONS_LSD, &CDlgOptions::m_lsd},
        {IDC_OPTIONS_UPNP, &CDlgOptions::m_upnp},
        {IDC_OPTIONS_NATPMP, &CDlgOptions::m_natpmp},
        {IDC_OPTIONS_DHT, &CDlgOptions::m_dht},
        {IDC_OPTIONS_AUTORUN, &CDlgOptions::m_autorun},
        {IDC_OPTIONS_CHECK_ASSOCIATION, &CDlgOptions::m_checkAssociation},
        {IDC_OPTIONS_CONFIRM_EXIT, &CDlgOptions::m_confirmExit},
        {IDC_OPTIONS_CONFIRM_REMOVE, &CDlgOptions::m_confirmRemove},
        {IDC_OPTIONS_CHECK_FOR_UPDATE, &CDlgOptions::m_checkForUpdate},
        {IDC_OPTIONS_BETA, &CDlgOptions::m_updateToBeta},
        {IDC_OPTIONS_TECH_INFO, &CDlgOptions::m_techInfo},
        {IDC_OPTIONS_FIREWALL, &CDlgOptions::m_firewall},
        {IDC_OPTIONS_RANDOMIZE_AT_START, &CDlgOptions::m_randomizePort},
        {IDC_OPTIONS_SINGLE_WINDOW, &CDlgOptions::m_singleWindow},
    };
    // With save false the member sets the box, with save true the box sets the member. A new check
    // box needs one more row here, plus its read in OnInitDialog and its write in Apply.
    for (const CheckBinding& binding : bindings)
        DDX_Check(binding.id, this->*binding.flag, save);
}

void CDlgOptions::ShowPort()
{
    DDX_Text(IDC_OPTIONS_PORT, std::to_wstring(m_port), false);
}

// The caller's port is written only on success.
bool CDlgOptions::ReadPort(uint32_t& port)
{
    std::wstring text;
    if (!DDX_Text(IDC_OPTIONS_PORT, text, true))
        return false;
    uint32_t value = 0;
    // The length test comes first and refuses even harmless padding: "000080" has six characters
    // and fails. "70000" passes it but exceeds the 65535 limit, and "0" fails the last test.
    if (text.size() > 5 || !ParseDecimal(text, 65535, value) || value < 1)
        return false;
    port = value;
    return true;
}

LRESULT CDlgOptions::OnOK(WORD, WORD, HWND, BOOL&)
{
    // A second OK can arrive through the messages handled while Apply waits; it must not start
    // another pass.
    if (m_applying)
        return 0;
    // The port is checked before any member changes, so a refused number leaves the dialog open
    // with nothing applied.
    uint32_t port = 0;
    if (!ReadPort(port)) {
        // Never stored: a wrong number would make every later start listen elsewhere.
        ShowMessageBox(m_hWnd, IDS_OPTIONS_INVALID_PORT, MB_ICONWARNING);
        HWND edit = GetDlgItem(IDC_OPTIONS_PORT);
        ::SetFocus(edit);
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        return 0;
    }
    m_port = port;
    ExchangeChecks(true);
    // Applying may wait for the elevated firewall copy with messages flowing:
    // no second OK or Cancel meanwhile.
    m_applying = true;
    EnableWindow(FALSE);
    Apply();
    EnableWindow(TRUE);
    m_applying = false;
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgOptions::OnCancel(WORD, WORD, HWND, BOOL&)
{
    // Ending the dialog here during Apply would close it under the running OnOK, which ends it
    // itself.
    if (!m_applying)
        EndDialog(IDCANCEL);
    return 0;
}

// Expects the members to be fresh from the controls, as OnOK leaves them. Without a job manager
// the session steps are skipped and the settings are still written.
void CDlgOptions::Apply()
{
    CRegistrySettings* settings = GetSettings();
    CJobManager* manager = PeekJobManager();
    // An unchanged port is left alone, so the session does not have to reopen its listening
    // sockets for nothing. A port that was randomized and then typed back counts as unchanged.
    if (manager && m_port != m_initialPort)
        manager->ApplyListenPort(static_cast<uint16_t>(m_port));
    if (manager) {
        NetworkFeatures features;
        features.dht = m_dht;
        features.lsd = m_lsd;
        features.upnp = m_upnp;
        features.natpmp = m_natpmp;
        manager->ApplyNetworkFeatures(features);
    }
    // The exception is added only when the choice was stored and is on. Clearing the box just
    // stores the choice; no exception is removed here.
    if (settings->SetBool(L"Options", L"AddFirewallException", m_firewall) == S_OK && m_firewall) {
        if (IsUserAdmin())
            AddFirewallExceptionForSelf();
        else
            AddFirewallExceptionElevated();
    }
    settings->SetBool(L"Options", L"CheckAssociation", m_checkAssociation);
    settings->SetBool(L"View", L"ShowExitConfirmation", m_confirmExit);
    settings->SetBool(L"View", L"ShowRemoveConfirmation", m_confirmRemove);
    settings->SetBool(L"View", L"SingleWindow", m_singleWindow);
    settings->SetBool(L"Options", L"CheckForUpdate", m_checkForUpdate);
    settings->SetBool(L"Options", L"UpdateToBeta", m_updateToBeta);
    settings->SetBool(L"Options", L"DisplayTechInfo", m_techInfo);
    settings->SetBool(L"Options", L"RandomizePort", m_randomizePort);
    SetAutorun(settings, m_autorun);
    // Sent after SetAutorun, because receivers read the entry again instead of taking a value from
    // the message. It is posted, so a hung program cannot block OK, and this process is left out.
    DWORD recipients = BSM_APPLICATIONS;
    ::BroadcastSystemMessageW(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, AutorunChangedMessage(), 0, 0);
}

// Updates the box and not m_autorun; OK reads the box later through ExchangeChecks.
LRESULT CDlgOptions::OnAutorunChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    ::CheckDlgButton(m_hWnd, IDC_OPTIONS_AUTORUN, IsAutorunEnabled(GetSettings()) ? BST_CHECKED : BST_UNCHECKED);
    return 0;
}

LRESULT CDlgOptions::OnOptionClicked(WORD, WORD id, HWND, BOOL&)
{
    // The box has already toggled when the click arrives, so this is the new state.
    bool on = ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
    // These two options need an installed copy. The tick is taken back before the question, so
    // that declining, or a setup that does not start, leaves the box clear.
    if ((id == IDC_OPTIONS_CHECK_ASSOCIATION || id == IDC_OPTIONS_CHECK_FOR_UPDATE) && on && !IsInstalled()) {
        ::CheckDlgButton(m_hWnd, id, BST_UNCHECKED);
        if (ShowShieldMessageBox(m_hWnd, IDS_NEEDS_INSTALL_OPTION, MB_ICONQUESTION | MB_YESNO) == IDYES &&
            InstallFullClient())
            return 0;
        // Makes the beta box below follow the cleared box rather than the click.
        on = false;
    }
    if (id == IDC_OPTIONS_CHECK_FOR_UPDATE)
        ::EnableWindow(GetDlgItem(IDC_OPTIONS_BETA), on);
    return 0;
}

LRESULT CDlgOptions::OnInstall(WORD, WORD, HWND, BOOL&)
{
    InstallFullClient();
    return 0;
}

// True means EndDialog has been called, so callers must return without touching the controls
// further.
bool CDlgOptions::InstallFullClient()
{
    if (IsInstalled())
        return false;
    std::wstring path;
    const HRESULT hr = StartSetupProgram(path);
    if (SUCCEEDED(hr)) {
        // The program is asked to quit only once setup has started; after a failure the dialog
        // stays usable.
        EndDialog(IDCANCEL); // nothing of the dialog is applied
        if (CJobManager* manager = PeekJobManager())
            manager->PostQuit();
        return true;
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return false; // the user declined the elevation prompt
    ShowMessageBox(m_hWnd, FormatString(IDS_CANNOT_START_SETUP, {path, static_cast<unsigned long>(hr), GetSystemErrorText(hr)}),
                   MB_ICONWARNING);
    return false;
}

LRESULT CDlgOptions::OnAssociate(WORD, WORD, HWND, BOOL&)
{
    const bool installed = IsInstalled();
    if (installed) {
        // When an association already exists, No becomes the default button, so a stray Enter does
        // not replace it.
        const UINT type =
            MB_ICONQUESTION | MB_YESNO | (GetSettings()->IsTorrentAssociationPresent() ? MB_DEFBUTTON2 : 0);
        if (ShowMessageBox(m_hWnd, IDS_ASSOCIATION_QUESTION, type) != IDYES)
            return 0;
    } else {
        if (ShowShieldMessageBox(m_hWnd, IDS_NEEDS_INSTALL_ASSOCIATION, MB_ICONQUESTION | MB_YESNO) != IDYES)
            return 0;
        if (InstallFullClient())
            return 0;
    }
    const HRESULT hr = GetSettings()->AssociateTorrentFiles();
    if (SUCCEEDED(hr)) {
        UpdateAssociateButton();
        return 0;
    }
    ShowMessageBox(m_hWnd, FormatString(IDS_CANNOT_ASSOCIATE, {static_cast<unsigned long>(hr), GetSystemErrorText(hr)}),
                   MB_ICONWARNING);
    return 0;
}

// Disabled only when an installed copy already owns the association. In a copy that is not
// installed the button stays enabled, since clicking it offers the installation.
void CDlgOptions::UpdateAssociateButton()
{
    ::EnableWindow(GetDlgItem(IDC_OPTIONS_ASSOCIATE), !(IsInstalled() && GetSettings()->IsTorrentAssociatedWithUs()));
}

LRESULT CDlgOptions::OnFirewallClicked(WORD, WORD, HWND, BOOL&)
{
    // Only this box is read into its member, as UpdateOkShield looks at the member. The setting is
    // not stored before Apply, so Cancel still discards the click.
    DDX_Check(IDC_OPTIONS_FIREWALL, m_firewall, true);
    UpdateOkShield();
    return 0;
}

void CDlgOptions::UpdateOkShield()
{
    if (IsUserAdmin())
        return;
    // OK needs elevation only if the exception is wanted and not there yet. If the firewall
    // profile cannot be opened, no shield is shown. The message is sent for false too, which
    // removes an earlier shield.
    bool shield = false;
    if (m_firewall) {
        FirewallProfile profile;
        shield = SUCCEEDED(OpenFirewallProfile(profile)) && profile && !IsFirewallExceptionPresent(*profile);
    }
    ::SendMessageW(GetDlgItem(IDOK), BCM_SETSHIELD, 0, shield);
}

LRESULT CDlgOptions::OnRandomize(WORD, WORD, HWND, BOOL&)
{
    // Only shown for now: m_initialPort stays as it was, so Apply sees the difference once OK is
    // pressed.
    m_port = RandomListenPort();
    ShowPort();
    return 0;
}

// Works in client coordinates, measured from the button's own position, so it must run once only:
// a second call would shift everything again.
void CDlgOptions::HideInstallButton()
{
    HWND button = GetDlgItem(IDC_OPTIONS_INSTALL);
    RECT rect;
    ::GetWindowRect(button, &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    ::ShowWindow(button, SW_HIDE);
    const int height = rect.bottom - rect.top;
    const int shift = height + 15;
    // Children starting below the button move up, those reaching past its bottom edge, such as a
    // surrounding group box, get shorter, and the rest stay. With a button from 200 to 223 the
    // shift is 23 + 15 = 38: a control at 240 moves to 202, and a frame from 100 to 235 then ends
    // at 197.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child == button)
            continue;
        RECT r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        if (r.top > rect.bottom)
            ::SetWindowPos(child, nullptr, r.left, r.top - shift, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        else if (r.bottom > rect.bottom)
            ::SetWindowPos(child, nullptr, 0, 0, r.right - r.left, r.bottom - r.top - shift,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    RECT window;
    GetWindowRect(&window);
    // Shortens the outer window from the bottom, by 23 + 14 = 37 for that same button.
    SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top - (height + 14),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgOptions::Localize()
{
    static const std::pair<int, UINT> texts[] = {
        {IDC_OPTIONS_CONNECTIVITY_GROUP, IDS_OPTIONS_CONNECTIVITY},
        {IDC_OPTIONS_LSD, IDS_OPTIONS_LSD},
        {IDC_OPTIONS_DHT, IDS_OPTIONS_DHT},
        {IDC_OPTIONS_NATPMP, IDS_OPTIONS_NATPMP},
        {IDC_OPTIONS_UPNP, IDS_OPTIONS_UPNP},
        {IDC_OPTIONS_PORT_LABEL, IDS_OPTIONS_PORT_LABEL},
        {IDC_OPTIONS_RANDOMIZE, IDS_OPTIONS_RANDOMIZE},
        {IDC_OPTIONS_RANDOMIZE_AT_START, IDS_OPTIONS_RANDOMIZE_AT_START},
        {IDC_OPTIONS_INTEGRATION_GROUP, IDS_OPTIONS_INTEGRATION},
        {IDC_OPTIONS_CHECK_ASSOCIATION, IDS_OPTIONS_CHECK_ASSOCIATION},
        {IDC_OPTIONS_ASSOCIATE, IDS_OPTIONS_ASSOCIATE},
        {IDC_OPTIONS_AUTORUN, IDS_OPTIONS_AUTORUN},
        {IDC_OPTIONS_FIREWALL, IDS_OPTIONS_FIREWALL},
        {IDC_OPTIONS_CHECK_FOR_UPDATE, IDS_CHECK_FOR_UPDATES},
        {IDC_OPTIONS_BETA, IDS_OPTIONS_BETA},
        {IDC_OPTIONS_INSTALL, IDS_OPTIONS_INSTALL},
        {IDC_OPTIONS_INTERFACE_GROUP, IDS_OPTIONS_INTERFACE},
        {IDC_OPTIONS_CONFIRM_EXIT, IDS_OPTIONS_CONFIRM_EXIT},
        {IDC_OPTIONS_CONFIRM_REMOVE, IDS_OPTIONS_CONFIRM_REMOVE},
        {IDC_OPTIONS_TECH_INFO, IDS_OPTIONS_TECH_INFO},
        {IDC_OPTIONS_SINGLE_WINDOW, IDS_OPTIONS_SINGLE_WINDOW},
        {IDOK, IDS_OK},
        {IDCANCEL, IDS_CANCEL},
    };
    for (const auto& [id, text] : texts)
        SetDlgItemText(id, TranslateString(text).c_str());
    SetWindowText(TranslateString(IDS_OPTIONS_CAPTION).c_str());
    // The link draws its own label, so it is not in the table and is repainted explicitly after
    // the change.
    if (m_linkReady) {
        m_helpLink.SetLabel(TranslateString(IDS_OPTIONS_HELP_LINK));
        ::InvalidateRect(m_helpLink.m_hWnd, nullptr, TRUE);
    }
}
