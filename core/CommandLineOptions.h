#pragma once
// The one-shot requests of the command line.
#include <string>
#include <vector>

struct CommandLineOptions {
    bool autorun = false;
    std::wstring inputFile;
    std::wstring sfx;
    std::wstring lng;
    bool firewall = false;
    bool restart = false;
    bool crash = false;

    // Acts on the options; false ends the process with -1.
    bool Execute();
};

// Parses argv[1..argc-1]; on a bad command line shows message 546 and returns false.
bool ParseCommandLine(int argc, wchar_t** argv, CommandLineOptions& options);

// The parse itself, without the message; throws on a bad command line.
void ParseArguments(const std::vector<std::string>& args, CommandLineOptions& options);

// Reads the payload of `sfx` (empty: this executable) and stores its items;
// false after a message when the file cannot be read or the chain is damaged.
bool StorePayload(const std::wstring& sfx);

std::vector<std::string> ArgsToUtf8(wchar_t** first, wchar_t** last);
