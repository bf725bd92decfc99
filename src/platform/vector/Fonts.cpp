// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdlib>
#include <system_error>

namespace platform::vector {

// Switches fontconfig and Pango to a chosen font configuration and reports which family a name
// ends up as. One route sets an environment variable for fontconfig's own start; the other builds
// a configuration and swaps it in at run time. There the file is parsed and its fonts are built
// before anything is switched, so a failure leaves the former configuration in use.
Status Fonts::useConfiguration(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Status::failure("Font configuration not found: " + file.string());
    FcConfig* config = FcConfigCreate();
    if (!config) return Status::failure("Font configuration could not be made");
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return Status::failure("Font configuration could not be read: " + file.string());
    }
    FcConfigSetCurrent(config); // takes its own reference
    // Pango's font map keeps the configuration it started with; a map made later takes the
    // current one anyway.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    // Drops only the reference from FcConfigCreate.
    FcConfigDestroy(config);
    return Status::success();
}

void Fonts::useConfigurationFromStart(const std::filesystem::path& file) {
    std::error_code ec;
    // A missing file leaves the environment untouched and reports nothing.
    if (std::filesystem::is_regular_file(file, ec)) setenv("FONTCONFIG_FILE", file.c_str(), 0);
}

std::string Fonts::resolve(const std::string& family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return {};
    // Both substitutions must come before FcFontMatch, which expects the configuration's rules and
    // the defaults to be filled in.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string name;
    FcChar8* resolved = nullptr;
    // resolved points into match, so the name is copied before match is destroyed; with no match
    // it stays empty.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &resolved) == FcResultMatch)
        name = reinterpret_cast<const char*>(resolved);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
}

} // namespace platform::vector
