#pragma once
// The start-with-Windows entry: the value "Corvane" of the user's Run key,
// the client's path followed by " --autorun". The registry is the state;
// failures are not reported.
class CRegistrySettings;

// The path is written in double quotes, so a folder with blanks can never
// start another program first.
void SetAutorun(const CRegistrySettings* settings, bool enable);
// The value is ours and names an existing file; a bare path that an older
// copy wrote is rewritten in quotes.
bool IsAutorunEnabled(const CRegistrySettings* settings);
