// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/res/ResManager.h"

#include <algorithm>
#include <set>

#include "platform/Ascii.h"
#include "platform/Loop.h"
#include "platform/audio/Sound.h"
#include "platform/vector/SvgDocument.h"
#include "platform/vector/SvgPicture.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Console.h"
#include "zuvo/graphic/ImageDataFVG.h"
#include "zuvo/res/ResEvent.h"
#include "zuvo/sound/SoundManager.h"

namespace zuvo {

// Keeps loaded resource libraries in static maps and answers lookups by lower-cased library and
// member names. Asking for a library that is absent starts its download through Loader, provided
// its URL is known. The arriving package goes to addLibrary, which fills a Dict with decoded,
// wrapped or plain members; then the waiting futures are answered and listeners are told. A failed
// download answers the same futures with none and sends no event. Loading, Libraries and Futures
// together say where a library stands, so they have to change in step.
std::shared_ptr<ResLoader> ResManager::Loader;
std::unique_ptr<platform::EventDispatcher> ResManager::Dispatcher;
// Entries outlive unloadLibrary, so a library can be fetched again later by name alone.
std::map<std::string, std::string> ResManager::LibraryURLs;
std::map<std::string, Dict::Ptr> ResManager::Libraries;
std::map<std::string, ResManager::Decoder> ResManager::Decoders;
// Library name, then resource name, both lower-cased, to the one future waiting for that member.
std::map<std::string, std::map<std::string, std::shared_ptr<Future>>> ResManager::Futures;

namespace {
// getResource and getDisplayObjectFactory check this before asking for a download. loadLibrary
// itself does not, so calling it directly during a download requests another one.
std::set<std::string> Loading; // libraries whose download has started and not ended

// Lets the picture decoders accept a member whether it was read as text or as bytes; any other
// value gives an empty array.
ByteArray bytesOf(const Value& v) {
    if (v.isBytes()) return ByteArray(v.asBytes());
    if (v.isText()) return ByteArray::fromString(v.asText());
    return ByteArray();
}

Value fvgDecoder(const Value& instance, const std::string&, const Dict::Ptr&) {
    ByteArray b = bytesOf(instance);
    auto img = ImageData::create();
    // None tells addLibrary to store nothing under the base name.
    if (!ImageDataFVG::readTo(b, *img)) return Value();
    return ResManager::factoryValue(std::make_shared<DisplayObjectFactory>(img));
}

// Stores its results in the library itself: base "icons" with a picture "Home" becomes the entry
// "icons.home". The none it returns keeps addLibrary from adding an entry for "icons" as well.
Value fvlDecoder(const Value& instance, const std::string& base, const Dict::Ptr& library) {
    ByteArray b = bytesOf(instance);
    for (auto& [name, img] : ImageDataFVG::readLibrary(b))
        library->set(platform::lowerAscii(base + "." + name),
                     ResManager::factoryValue(std::make_shared<DisplayObjectFactory>(img)));
    return Value();
}

Value strDecoder(const Value& instance, const std::string& base, const Dict::Ptr& library) {
    if (!instance.isDict()) {
        Console::error("String table is not a record of texts: " + base);
        return Value();
    }
    // For base "strings", the pair "Ok": "Yes" is stored as "strings.ok" with the text unchanged.
    // Values that are not text are passed over without a message.
    for (const auto& [key, value] : *instance.asDict())
        if (value.isText()) library->set(platform::lowerAscii(base + "." + key.toString()), value);
    return Value();
}
// Declared ahead because getResource posts a call to it; the body stands further down.
void answerFutures(const std::string& name, const Dict::Ptr& lib);
} // namespace

Value ResManager::factoryValue(std::shared_ptr<DisplayObjectFactory> factory) {
    return Value::object(std::move(factory), DisplayObjectFactory::TYPE_NAME);
}

std::shared_ptr<DisplayObjectFactory> ResManager::factoryOf(const Value& v) {
    // The type name is compared before the cast, so sounds, texts and other values give null here.
    if (!v.isObject() || v.asObject().TypeName != DisplayObjectFactory::TYPE_NAME) return nullptr;
    return v.objectAs<DisplayObjectFactory>();
}

void ResManager::init(const std::string& baseURL, bool cacheBusting) {
    Loader = std::make_shared<ResLoader>(baseURL, cacheBusting);
    // Listeners belong to the dispatcher, so those added before this point are dropped with the
    // old one. Register them after init.
    Dispatcher = std::make_unique<platform::EventDispatcher>();
    addResourceDecoder("fvg", fvgDecoder);
    addResourceDecoder("fvl", fvlDecoder);
    addResourceDecoder("str", strDecoder);
    // library sounds played by name come from here
    SoundManager::Resources = [](const std::string& library, const std::string& name) {
        // The library is looked up at each request, so sounds from libraries loaded or unloaded
        // after init are handled without setting this again.
        auto it = Libraries.find(platform::lowerAscii(library));
        if (it == Libraries.end()) return std::shared_ptr<platform::audio::Sound>();
        Value v = it->second->getOwn(platform::lowerAscii(name));
        if (!v.isObject() || v.asObject().TypeName != "Sound") return std::shared_ptr<platform::audio::Sound>();
        return v.objectAs<platform::audio::Sound>();
    };
}

// Futures still waiting are dropped without their callbacks being called. The sound lookup is
// removed too, and init sets it again.
void ResManager::reset() {
    Loader.reset();
    Dispatcher.reset();
    LibraryURLs.clear();
    Libraries.clear();
    Decoders.clear();
    Futures.clear();
    Loading.clear();
    SoundManager::Resources = nullptr;
}

void ResManager::addLibraryURL(const std::string& name, const std::string& url) {
    LibraryURLs[platform::lowerAscii(name)] = url;
}

// The type must have three characters, because addLibrary cuts exactly that many from the end of a
// member name. Registering a type again replaces its decoder, and init puts the three built-in
// ones back.
void ResManager::addResourceDecoder(const std::string& type, Decoder decoder) {
    Decoders[platform::lowerAscii(type)] = std::move(decoder);
}

void ResManager::loadLibrary(const std::string& libName, const std::string& url) {
    std::string name = platform::lowerAscii(libName);
    if (!url.empty()) LibraryURLs[name] = url;
    auto it = LibraryURLs.find(name);
    // Returning before the name enters Loading is what lets getResource see that no download was
    // started.
    if (it == LibraryURLs.end()) {
        Console::error("Tried to load unknown library: " + name);
        return;
    }
    if (!Loader) init();
    Console::info("Loading library " + name + " from " + it->second);
    Loading.insert(name);
    Loader->loadLibrary(it->second, name);
    // Has to follow the load call, since it closes the group holding the loads requested so far. A
    // load left open on this Loader by other code would join the group and reach libraryArrived
    // too. The id handed to the callbacks is the lower-cased name.
    Loader->setNotifyGroup(
        name, nullptr,
        [](const std::string&, const std::string& id, int, const Value& pkg) { libraryArrived(id, pkg); },
        // the loader has logged the failure; whoever waits is told there is nothing
        [](const std::string&, const std::string& id, const std::string&) { libraryFailed(id); });
}

bool ResManager::isLibraryLoaded(const std::string& name) {
    return Libraries.count(platform::lowerAscii(name)) != 0;
}

void ResManager::unloadLibrary(const std::string& libName) {
    std::string name = platform::lowerAscii(libName);
    // The event goes out only if the library was loaded. Entries already handed out stay alive
    // through their shared pointers, and a running download is not cancelled.
    if (!Libraries.erase(name)) return;
    if (Dispatcher) {
        ResEvent e(ResEvent::UNLOAD_RES, name);
        Dispatcher->dispatchEvent(e);
    }
}

Dict::Ptr ResManager::addLibrary(const std::string& libName, const ResPackage& package) {
    std::string library = platform::lowerAscii(libName);
    // An existing library is added to, not replaced: members of the same name are overwritten and
    // the others stay. Decoders run while this reference into the map is held, so they must not
    // unload the library.
    Dict::Ptr& lib = Libraries[library];
    if (!lib) {
        lib = Dict::create();
        // Member names lose their leading underscores and capitals below, so none of them can
        // overwrite this key.
        lib->set(LIB_NAME, library);
    }
    for (const ResPackage::Member& m : package.Members) {
        std::string name = platform::lowerAscii(m.Name);
        // "__logo" becomes "logo". For a name of underscores only, the search finds nothing and
        // the whole name is erased, so the member is skipped.
        name.erase(0, name.find_first_not_of('_'));
        if (name.empty()) continue;
        Value instance = ResPackage::instanceOf(m);
        if (instance.isNone()) continue; // logged by the package
        // "logo_fvg" has its underscore fourth from the end, giving base "logo" and type "fvg";
        // the length test keeps the base from being empty. The rule catches names not meant as
        // typed too: "icon_big" asks for a decoder "big" and, without one, is not stored.
        if (name.size() > 4 && name[name.size() - 4] == '_') {
            std::string base = name.substr(0, name.size() - 4), type = name.substr(name.size() - 3);
            auto d = Decoders.find(type);
            if (d == Decoders.end()) {
                Console::error("Resource " + library + "." + name + " has unknown decoder type");
                continue;
            }
            // An exception costs only this member, and the loop goes on with the next. Entries the
            // decoder had already put into the library remain.
            try {
                Value decoded = d->second(instance, base, lib);
                if (!decoded.isNullish()) lib->set(base, decoded);
            } catch (const std::exception& e) {
                Console::error("Exception decoding " + name, e);
            }
            continue;
        }
        // Pictures are stored as factories because the display object and bitmap lookups accept
        // nothing else. Sounds, texts and data are stored as they are.
        if (instance.isObject() && instance.asObject().TypeName == "Bitmap") {
            auto bmp = std::shared_ptr<const platform::Bitmap>(instance.objectAs<platform::Bitmap>());
            lib->set(name, factoryValue(std::make_shared<DisplayObjectFactory>(bmp)));
        } else if (instance.isObject() && instance.asObject().TypeName == "SvgDocument") {
            auto doc = instance.objectAs<platform::vector::SvgDocument>();
            // The lambda shares ownership of the parsed document, so it can still make pictures
            // after the library is unloaded.
            lib->set(name, factoryValue(std::make_shared<DisplayObjectFactory>(
                               DisplayObjectFactory::DisplayClass([doc]() -> std::shared_ptr<platform::vector::Node> {
                                   return platform::vector::SvgPicture::create(doc);
                               }))));
        } else {
            lib->set(name, instance);
        }
    }
    return lib;
}

bool ResManager::split(const std::string& library, const std::string& resource, std::string& lib, std::string& res) {
    if (!resource.empty()) {
        lib = platform::lowerAscii(library);
        res = platform::lowerAscii(resource);
        return true;
    }
    std::string id = platform::lowerAscii(library);
    // Only the first dot separates: "UI.icons.home" gives library "ui" and resource "icons.home".
    // A library whose own name has a dot must be asked for with two arguments.
    size_t dot = id.find('.');
    if (dot == std::string::npos) {
        Console::error("Error breaking down resourceID: " + library);
        return false;
    }
    lib = id.substr(0, dot);
    res = id.substr(dot + 1);
    return true;
}

Value ResManager::getResource(const std::string& library, const std::string& resource) {
    std::string lib, res;
    if (!split(library, resource, lib, res)) return Value();
    auto it = Libraries.find(lib);
    if (it == Libraries.end()) {
        if (!Loading.count(lib)) loadLibrary(lib);
        auto future = std::make_shared<Future>();
        Futures[lib][res] = future; // the latest request for the same resource wins
        // a library that cannot load (no URL known) answers its futures with none, once the
        // caller has had the chance to give them a callback
        if (!Loading.count(lib))
            platform::Loop::main().post([lib] {
                // Checked again because a download may have been started since the post; in that
                // case its arrival or failure answers the futures.
                if (!Loading.count(lib) && !Libraries.count(lib)) answerFutures(lib, nullptr);
            });
        return Value::object(future, "Future");
    }
    Value v = it->second->getOwn(res);
    // A missing entry reads as undefined and is turned into none, so callers have one value to
    // test for.
    return v.isUndefined() ? Value() : v;
}

std::shared_ptr<DisplayObjectFactory> ResManager::getDisplayObjectFactory(const std::string& library,
                                                                          const std::string& resource) {
    std::string lib, res;
    if (!split(library, resource, lib, res)) return nullptr;
    auto it = Libraries.find(lib);
    if (it == Libraries.end()) {
        if (!Loading.count(lib)) loadLibrary(lib);
        // No future is given here: the caller gets null while the library loads and has to ask
        // again, for example on LIBRARY_LOADED.
        return nullptr;
    }
    auto f = factoryOf(it->second->getOwn(res));
    if (!f) Console::error("Tried to get unknown display object: " + lib + "." + res);
    return f;
}

std::shared_ptr<platform::vector::Node> ResManager::getDisplayObject(const std::string& library,
                                                                     const std::string& resource) {
    auto f = getDisplayObjectFactory(library, resource);
    return f ? f->toDisplayObject() : nullptr;
}

std::shared_ptr<const platform::Bitmap> ResManager::getBitmapData(const std::string& library,
                                                                  const std::string& resource) {
    auto f = getDisplayObjectFactory(library, resource);
    // Null also for a picture that is not a plain bitmap, even though its factory exists.
    return f && f->Type == DisplayObjectFactory::BITMAPDATA ? f->Bitmap : nullptr;
}

void ResManager::listLibraryContents(const std::string& libName) {
    auto it = Libraries.find(platform::lowerAscii(libName));
    if (it == Libraries.end())
        Console::info("Unknown library " + libName);
    else
        Console::info(it->second->toString());
}

void ResManager::addEventListener(const std::string& type, platform::Listener listener, bool useWeakReference) {
    if (!Dispatcher) Dispatcher = std::make_unique<platform::EventDispatcher>();
    Dispatcher->addEventListener(type, std::move(listener), false, 0, useWeakReference);
}

void ResManager::removeEventListener(const std::string& type, const platform::Listener& listener) {
    if (Dispatcher) Dispatcher->removeEventListener(type, listener);
}

namespace {
// Takes the futures waiting for a library and calls each with its entry (or none).
void answerFutures(const std::string& name, const Dict::Ptr& lib) {
    auto it = ResManager::Futures.find(name);
    if (it == ResManager::Futures.end()) return;
    // Taken out of the map before any callback runs, so a callback may call getResource and
    // register new futures without disturbing this loop.
    auto waiting = std::move(it->second);
    ResManager::Futures.erase(it);
    for (const auto& [res, future] : waiting) {
        // A future without a callback by now is dropped and gets no result.
        if (!future->Callback) continue;
        Value v = lib ? lib->getOwn(res) : Value();
        // Caught one by one, so a throwing callback does not keep the others from their answers.
        try {
            future->result(v.isUndefined() ? Value() : v);
        } catch (const std::exception& e) {
            Console::error("Error in resource library future callback: ", e);
        }
    }
}
} // namespace

void ResManager::libraryArrived(const std::string& name, const Value& package) {
    // The order matters: the mark is cleared and the library stored before futures and listeners
    // are called, so their code finds it loaded.
    Loading.erase(name);
    auto pkg = package.objectAs<ResPackage>();
    Dict::Ptr lib = pkg ? addLibrary(name, *pkg) : nullptr;
    answerFutures(name, lib);
    // Tested after the callbacks, since one of them may have called reset.
    if (Dispatcher) {
        ResEvent e(ResEvent::LIBRARY_LOADED, name);
        Dispatcher->dispatchEvent(e);
    }
}

void ResManager::libraryFailed(const std::string& name) {
    // With the mark gone, the next request for the library tries the download again.
    Loading.erase(name);
    answerFutures(name, nullptr);
}

} // namespace zuvo
