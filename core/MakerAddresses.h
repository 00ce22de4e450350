#pragma once
// The maker's copyright line and web addresses, compiled in: nothing read
// from the registry or a payload ever becomes an address handed to the shell.
constexpr const wchar_t* kHomePageAddress = L"http://www.corvane.invalid";
constexpr const wchar_t* kForumAddress = L"http://www.corvane.invalid/forum";
constexpr const wchar_t* kWebSiteAddress = L"http://www.corvane.invalid/";
constexpr const wchar_t* kTermsAddress = L"http://www.corvane.invalid/terms/";
constexpr const wchar_t* kCopyrightText = L"Copyright \x00A9 2026 CorvaneWorks";
