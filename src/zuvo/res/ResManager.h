// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Resource libraries: packages of named members (ResPackage) loaded through a ResLoader and
// handed out by "library.resource" names, lower-cased. Members named with a type suffix
// ("logo_fvg", "strings_str") are decoded by the decoder of that type: "fvg" makes a
// picture factory, "fvl" a factory per picture of a library ("base.picture"), "str" a text
// per entry ("base.key"). Asking for a member of a library that is not loaded loads it and
// answers a Future, called when the library arrives.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/EventDispatcher.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/Node.h"
#include "zuvo/Dict.h"
#include "zuvo/Future.h"
#include "zuvo/graphic/DisplayObjectFactory.h"
#include "zuvo/res/ResLoader.h"
#include "zuvo/res/ResPackage.h"

namespace zuvo {

class ResManager {
public:
    // (member instance, base name, library) → the value to store under the base name, or none.
    using Decoder = std::function<Value(const Value& instance, const std::string& baseName, const Dict::Ptr& library)>;
    static constexpr const char* LIB_NAME = "_LibName";

    static void init(const std::string& baseURL = "", bool cacheBusting = false);
    // Forgets everything (libraries, URLs, decoders, futures); init makes a new start.
    static void reset();

    static void addLibraryURL(const std::string& name, const std::string& url);
    static void addResourceDecoder(const std::string& type, Decoder decoder);
    static void loadLibrary(const std::string& name, const std::string& url = {});
    static bool isLibraryLoaded(const std::string& name);
    static void unloadLibrary(const std::string& name);
    static Dict::Ptr addLibrary(const std::string& name, const ResPackage& package);

    // resource empty: library is "library.resource". The entry, none when missing, or an
    // object Value holding a Future while the library loads.
    static Value getResource(const std::string& library, const std::string& resource = {});
    static std::shared_ptr<DisplayObjectFactory> getDisplayObjectFactory(const std::string& library,
                                                                         const std::string& resource = {});
    static std::shared_ptr<platform::vector::Node> getDisplayObject(const std::string& library,
                                                                    const std::string& resource = {});
    static std::shared_ptr<const platform::Bitmap> getBitmapData(const std::string& library,
                                                                 const std::string& resource = {});
    static void listLibraryContents(const std::string& name);

    // Listeners are held weakly unless told otherwise.
    static void addEventListener(const std::string& type, platform::Listener listener, bool useWeakReference = true);
    static void removeEventListener(const std::string& type, const platform::Listener& listener);

    static std::shared_ptr<ResLoader> Loader;
    static std::unique_ptr<platform::EventDispatcher> Dispatcher;
    static std::map<std::string, std::string> LibraryURLs;
    static std::map<std::string, Dict::Ptr> Libraries;
    static std::map<std::string, Decoder> Decoders;
    static std::map<std::string, std::map<std::string, std::shared_ptr<Future>>> Futures;

    static Value factoryValue(std::shared_ptr<DisplayObjectFactory> factory);
    static std::shared_ptr<DisplayObjectFactory> factoryOf(const Value& v);

private:
    static void libraryArrived(const std::string& name, const Value& package);
    static void libraryFailed(const std::string& name);
    static bool split(const std::string& library, const std::string& resource, std::string& lib, std::string& res);
};

} // namespace zuvo
