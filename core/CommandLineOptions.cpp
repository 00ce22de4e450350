/*
 * Turns the argument vector into a CommandLineOptions and then acts on it. The wide arguments
 * become UTF-8 for the narrow parser, and the string values are converted back afterwards.
 * Conversions, flag clean-up and parser all report bad input by throwing, which ParseCommandLine
 * turns into one message and false. Execute works through the finished options in a fixed order
 * and, unless an earlier option returns, ends in StorePayload.
 */
#include "core/CommandLineOptions.h"

#include <boost/program_options.hpp>
#include <cctype>
#include <stdexcept>
#include <shlobj.h>
#include <windows.h>

#include "platform/ExceptionLog.h"
#include "core/FirewallException.h"
#include "core/LanguageFile.h"
#include "core/Paths.h"
#include "core/PayloadExtractor.h"
#include "core/PlaceToIncomingFolder.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/WinException.h"
#include "core/UserAdmin.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "core/MessageSink.h"

namespace po = boost::program_options;

namespace {

std::wstring FromUtf8Strict(const std::string& text)
{
    std::wstring out;
    if (!platform::MultiByteToWide(CP_UTF8, text, out))
        throw std::runtime_error("argument is not UTF-8");
    return out;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Has to name the same options as add_options in ParseArguments: abbreviations are resolved
// against this list here and against the description there.
const char* const kOptionNames[] = {"input-file", "sfx", "autorun", "firewall", "restart", "crash", "lng"};
const char* const kFlagNames[] = {"autorun", "firewall", "restart", "crash"};

bool IsFlag(const std::string& name)
{
    for (const char* flag : kFlagNames) {
        if (name == flag)
            return true;
    }
    return false;
}

// The parser lets a flag with an optional value swallow the next positional
// argument ("--autorun C:\t.torrent"). Flags therefore take no tokens, and
// their "=value" form is checked and taken off here.
std::vector<std::string> SplitFlagValues(std::vector<std::string> args)
{
    static const char* const kBooleanWords[] = {"on", "yes", "1", "true", "off", "no", "0", "false"};
    for (std::string& arg : args) {
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") != 0 || equals == std::string::npos)
            continue;
        const std::string key = Lower(arg.substr(2, equals - 2));
        std::string match;
        int matches = 0;
        for (const char* name : kOptionNames) {
            // A key counts when it is a prefix of the name, in step with allow_guessing below:
            // "--auto=1" gives "auto", which fits "autorun" alone. A key longer than the name does
            // not match.
            if (std::string(name).compare(0, key.size(), key) == 0) {
                match = name;
                ++matches;
            }
        }
        // Unknown names and options that take a value are left to the parser, so "--sfx=a.exe"
        // keeps its value.
        if (key.empty() || matches != 1 || !IsFlag(match))
            continue;
        const std::string value = Lower(arg.substr(equals + 1));
        bool known = false;
        for (const char* word : kBooleanWords)
            known = known || value == word;
        if (!known)
            throw std::invalid_argument("not a boolean value");
        // Takes the "=" away too, leaving a plain switch: "--Auto=No" becomes "--Auto".
        arg.erase(equals);
    }
    return args;
}

} // namespace

std::vector<std::string> ArgsToUtf8(wchar_t** first, wchar_t** last)
{
    std::vector<std::string> args;
    for (wchar_t** it = first; it != last; ++it) {
        std::string utf8;
        if (!platform::WideToMultiByte(CP_UTF8, *it, utf8))
            throw std::runtime_error("argument is not UTF-16");
        args.push_back(std::move(utf8));
    }
    return args;
}

void ParseArguments(const std::vector<std::string>& args, CommandLineOptions& options)
{
    po::options_description description(80, 40);
    description.add_options()
        ("input-file", po::value<std::string>(), "")
        ("sfx", po::value<std::string>(), "")
        ("autorun", po::bool_switch(), "")
        ("firewall", po::bool_switch(), "")
        ("restart", po::bool_switch(), "")
        ("crash", po::bool_switch(), "")
        ("lng", po::value<std::string>(), "");
    po::positional_options_description positional;
    // The -1 sets no limit, so arguments without an option name go to input-file: "C:\t.torrent"
    // alone means the same as "--input-file C:\t.torrent".
    positional.add("input-file", -1);

    // "--sfx=path" needs long_allow_adjacent with this boost version.
    const int style = po::command_line_style::allow_long | po::command_line_style::allow_short |
                      po::command_line_style::allow_dash_for_short | po::command_line_style::allow_slash_for_short |
                      po::command_line_style::long_allow_next | po::command_line_style::short_allow_next |
                      po::command_line_style::allow_sticky | po::command_line_style::allow_guessing |
                      po::command_line_style::long_case_insensitive |
                      po::command_line_style::short_case_insensitive | po::command_line_style::long_allow_adjacent;

    po::variables_map values;
    po::store(po::command_line_parser(SplitFlagValues(args))
                  .options(description)
                  .positional(positional)
                  .style(style)
                  .allow_unregistered()
                  .run(),
              values);
    po::notify(values);

    // Filled apart and assigned at the end, so a conversion that throws leaves the caller's
    // options as they were.
    CommandLineOptions parsed;
    // Present at all counts: "--autorun=false" still sets the flag.
    parsed.autorun = values["autorun"].as<bool>();
    parsed.firewall = values["firewall"].as<bool>();
    parsed.restart = values["restart"].as<bool>();
    parsed.crash = values["crash"].as<bool>();
    // The switches default to false, but the string options have no default: as<>() on an absent
    // one would throw, hence the count first.
    if (values.count("input-file"))
        parsed.inputFile = FromUtf8Strict(values["input-file"].as<std::string>());
    if (values.count("sfx"))
        parsed.sfx = FromUtf8Strict(values["sfx"].as<std::string>());
    if (values.count("lng"))
        parsed.lng = FromUtf8Strict(values["lng"].as<std::string>());
    options = parsed;
}

bool ParseCommandLine(int argc, wchar_t** argv, CommandLineOptions& options)
{
    try {
        // With argc 0, argv + 1 would lie beyond argv + argc and the loop in ArgsToUtf8 would
        // never meet its end.
        ParseArguments(argc > 1 ? ArgsToUtf8(argv + 1, argv + argc) : std::vector<std::string>(), options);
        return true;
    } catch (...) {
        platform::LogCurrentException(L"Command line");
        ReportMessage(nullptr, IDS_BAD_COMMAND_LINE, MB_ICONERROR);
        return false;
    }
}

// The order decides when several options are given: firewall goes before autorun, and autorun
// before the language template, the input file and the payload.
bool CommandLineOptions::Execute()
{
    if (crash)
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);

    if (firewall) {
        // This run only serves the elevated request of the first instance.
        if (IsUserAdmin())
            AddFirewallExceptionForSelf();
        else
            ReportMessage(nullptr, IDS_FIREWALL_NEEDS_ADMIN, MB_ICONWARNING);
        // False even after the entry was added: Run then ends this process before it claims the
        // single instance.
        return false;
    }

    // A start with Windows acts on nothing else.
    if (autorun)
        return true;

    // Does not end the run; the input file or the payload is still handled afterwards.
    if (!lng.empty())
        WriteLanguageTemplate(lng);

    // A named file takes the place of the payload, and `sfx` is then not looked at.
    if (!inputFile.empty())
        return CRV::PlaceToIncomingFolder(inputFile, std::wstring(), nullptr);

    // With `sfx` empty, as on a plain start, this examines the running executable itself.
    return StorePayload(sfx);
}

bool StorePayload(const std::wstring& sfx)
{
    std::wstring source = sfx;
    if (source.empty())
        GetModulePath(nullptr, source);
    CImageFile image;
    // S_FALSE passes the FAILED test and is treated further down as a file without a payload.
    const HRESULT hr = image.Map(source);
    if (FAILED(hr)) {
        const CWinException error(hr);
        ReportMessage(nullptr,
                       FormatString(IDS_CANNOT_OPEN_FOR_READING, {source, static_cast<unsigned long>(hr), error.GetText()}),
                       MB_ICONERROR);
        return false;
    }
    const uint8_t* overlay = nullptr;
    uint64_t length = 0;
    // Finding no payload is a normal outcome and counts as success, so an ordinary executable
    // starts without a message. From here on, only a payload that was found but could not be
    // stored gives false.
    if (hr == S_FALSE || FindImageOverlay(image.Data(), image.Size(), &overlay, &length) != S_OK || length == 0)
        return true;
    std::wstring languageFolder;
    GetModuleFolder(nullptr, languageFolder);
    CPayloadExtractor extractor(GetSettings()->GetDataFolder(), languageFolder + L"Language\\");
    if (FAILED(extractor.StoreOverlay(overlay, length))) {
        ReportMessage(nullptr, IDS_PAYLOAD_DAMAGED, MB_ICONWARNING);
        return false;
    }
    return true;
}
