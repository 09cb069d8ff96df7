// Addresses of the support web site that the About page, the configuration page and the
// update check open.
#pragma once

inline constexpr const char* kSupportSiteUrl = "https://www.quenmar.example/";
inline constexpr const char* kForumUrl = "https://www.quenmar.example/forum/";
// The program's home page (its download page), also offered by the update check.
inline constexpr const char* kHomePageUrl = "https://www.quenmar.example/zantrovelle/";
inline constexpr const char* kVersionFileUrl = "https://www.quenmar.example/zantrovelle/ZTversion";
inline constexpr const char* kSponsorUrl = "https://www.sponsor.example/";

// The program's version label: caption, About page, settings file guard, update check.
inline constexpr const char* kVersionLabel = "7o2o B3";
