// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's menu entry and the AppStream entry speak every language the app's texts do:
// the entry's name, summary and description in each, as many paragraphs and list items as
// the English has.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace {

const std::string SOURCE = KIWABI_SOURCE_DIR;

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The languages the strings table gives texts for, other than English, as the desktop
// writes them ("pt-BR" is "pt_BR").
std::vector<std::string> languages() {
    auto table = nlohmann::json::parse(readAll(SOURCE + "/assets/strings.json"));
    std::vector<std::string> out;
    for (auto& [locale, strings] : table.items()) {
        if (locale.rfind("en", 0) == 0) continue;
        std::string l = locale;
        for (auto& c : l)
            if (c == '-') c = '_';
        out.push_back(l);
    }
    return out;
}

TEST(DesktopEntry, EveryLanguageOfTheAppHasItsNameSummaryAndDescription) {
    const auto langs = languages();
    ASSERT_EQ(langs, (std::vector<std::string>{"de", "es", "fr", "it", "pt_BR"})); // as the table sorts them

    std::map<std::string, std::string> keys;
    std::istringstream desktop(readAll(SOURCE + "/assets/kiwabi.desktop"));
    std::string group, line;
    while (std::getline(desktop, line)) {
        if (!line.empty() && line[0] == '[') group = line;
        auto eq = line.find('=');
        if (eq != std::string::npos) keys[group + line.substr(0, eq)] = line.substr(eq + 1);
    }
    pugi::xml_document meta;
    ASSERT_TRUE(meta.load_file((SOURCE + "/packaging/io.github.kiwabi.Kiwabi.metainfo.xml").c_str()));
    auto component = meta.child("component");
    auto count = [&](const char* path, const std::string& lang) {
        int n = 0;
        for (auto node : component.select_nodes(path)) {
            const std::string l = node.node().attribute("xml:lang").value();
            if (l == lang && !node.node().first_child().empty()) ++n; // a text of its own
        }
        return n;
    };
    const int paragraphs = count("description/p", ""), items = count("description/ul/li", "");
    ASSERT_GE(paragraphs, 2);
    ASSERT_GE(items, 4);
    for (const auto& lang : langs) {
        SCOPED_TRACE(lang);
        for (const char* key :
             {"[Desktop Entry]GenericName", "[Desktop Entry]Comment", "[Desktop Action child-lock]Name"}) {
            const std::string k = std::string(key) + "[" + lang + "]";
            ASSERT_TRUE(keys.count(k)) << k;
            EXPECT_NE(keys[k], keys[key]) << k << " is the English";
        }
        EXPECT_EQ(count("summary", lang), 1);
        EXPECT_EQ(count("developer_name", lang), 1);
        EXPECT_EQ(count("description/p", lang), paragraphs);
        EXPECT_EQ(count("description/ul/li", lang), items);
        EXPECT_EQ(count("screenshots/screenshot/caption", lang), count("screenshots/screenshot/caption", ""));
    }
}

} // namespace
