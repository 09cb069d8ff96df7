// Addresses of the support web site that the About page, the configuration page and the
// update check open.
#pragma once

// The build sets the site's address (ZT_SUPPORT_SITE in CMake); this is its default.
#ifndef ZT_SUPPORT_SITE
#define ZT_SUPPORT_SITE "https://www.quenmar.example"
#endif

inline constexpr const char* kSupportSiteUrl = ZT_SUPPORT_SITE "/";
inline constexpr const char* kForumUrl = ZT_SUPPORT_SITE "/forum/";
// The program's home page (its download page), also offered by the update check.
inline constexpr const char* kHomePageUrl = ZT_SUPPORT_SITE "/zantrovelle/";
inline constexpr const char* kVersionFileUrl = ZT_SUPPORT_SITE "/zantrovelle/ZTversion";
inline constexpr const char* kSponsorUrl = "https://www.sponsor.example/";

// The program's version label: caption, About page, settings file guard, update check.
inline constexpr const char* kVersionLabel = "7o2o B3";
