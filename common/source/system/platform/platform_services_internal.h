#pragma once
// The language mapping behind GetSteamLanguage, checked on its own; not for
// code outside the platform services.

#include <string>

// The language index of a UI language word, as GetSteamLanguage gives it.
int LanguageIndexFromUiLanguage(const std::string& uiLanguage);
