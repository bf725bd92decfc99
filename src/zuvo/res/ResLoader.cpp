// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/res/ResLoader.h"

#include "native/VorbisCodec.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/audio/Sound.h"
#include "platform/codec/ImageDecoder.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/app/AppBase.h"
#include "zuvo/res/ResPackage.h"

namespace zuvo {

namespace {
// Downloads resources in groups, decodes them by kind and notifies the group. loadResource queues
// a download in the Current group, startNext moves it on when a slot is free, and start fetches it
// from a file or over HTTP. Each download ends in arrived or failed, which free the slot through
// ended and settle the group through finishOne. setNotifyGroup closes the Current group under a
// name and opens a new one, so it is called after the loadResource calls it covers. Alive lets
// posted work notice that the loader is gone.
const char* FILE_SCHEME = "file://";
bool isFileUrl(const std::string& url) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    return url.rfind(FILE_SCHEME, 0) == 0;
}
} // namespace

ResLoader::ResLoader(std::string baseURL, bool cacheBusting, platform::Http& client)
    : BaseURL(std::move(baseURL)), CacheBusting(cacheBusting), Client(client), Current(std::make_shared<ResGroup>()) {
    // An empty base stays empty, so that sources are then used exactly as given.
    if (!BaseURL.empty() && BaseURL.back() != '/') BaseURL += '/';
}

ResLoader::~ResLoader() {
    *Alive = false;
    // Dropping the loader's reference makes the weak pointers held by posted tasks and bitmap
    // decodes expire.
    Alive.reset();
    // The HTTP callbacks hold a bare this and do not check Alive, so their transfers have to be
    // cancelled here.
    for (const auto& [transfer, d] : Active) Client.cancel(transfer);
}

// With base "res/" the source "a.png" gives "res/a.png?" plus a random number; "a.png?v=2" already
// has a query, so the number is added after '&'.
std::string ResLoader::urlFor(const std::string& source) const {
    std::string base = BaseURL;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string url = base + source;
    // a random query defeats caches on the way, except for files and a local server
    if (CacheBusting && AppBase::ServerHost != "localhost" && !isFileUrl(url))
        url += (url.find('?') == std::string::npos ? "?" : "&") + std::to_string(ZuvoUtil::rand(100000));
    return url;
}

void ResLoader::loadResource(int kind, const std::string& source, const std::string& id) {
    auto d = std::make_shared<Download>();
    d->Kind = kind;
    d->Id = id.empty() ? source : id;
    d->Url = urlFor(source);
    // The download stays with the group that is Current now, even after setNotifyGroup has put a
    // new one in its place.
    d->Group = Current;
    Current->Awaiting[d->Id] = d->Url;
    Current->BytesLoaded[d->Id] = 0;
    ++Current->NumLeft;
    ++Current->NumAdded;
    Queue.push_back(d);
    startNext();
}

void ResLoader::setMaxConcurrentDownloads(int n) {
    // Zero means no limit, and negative values are treated as zero. Lowering the limit stops
    // nothing that is already running; raising it can release queued downloads, hence the call
    // below.
    MaxConcurrentDownloads = n < 0 ? 0 : n;
    startNext();
}

void ResLoader::startNext() {
    // With a limit of 2, one running and three queued, one download starts and two stay queued
    // until ended() calls this again.
    while (!Queue.empty() && (MaxConcurrentDownloads <= 0 || Running < MaxConcurrentDownloads)) {
        auto d = Queue.front();
        Queue.pop_front();
        ++Running;
        start(d);
    }
}

void ResLoader::start(const std::shared_ptr<Download>& d) {
    std::weak_ptr<bool> alive = Alive;
    // even a download that fails at once reports later, never inside the call that asked
    auto later = [alive, this, d](std::function<void(ResLoader&)> f) {
        platform::Loop::main().post([alive, this, f = std::move(f)] {
            if (!alive.expired()) f(*this);
        });
    };
    try {
        if (isFileUrl(d->Url)) {
            later([d](ResLoader& self) {
                // Drops the scheme and keeps the path. The read happens in the posted task, not in
                // the call to loadResource.
                auto bytes = platform::Files::readBytes(d->Url.substr(std::char_traits<char>::length(FILE_SCHEME)));
                if (bytes)
                    self.arrived(d, std::move(*bytes));
                else
                    self.failed(d, "ioError : " + bytes.error());
            });
            return;
        }
        platform::HttpRequest req;
        req.url = d->Url;
        d->Transfer = Client.start(std::move(req), [this, d](platform::HttpResult r) {
            // Must come before arrived or failed: ended() sets Transfer to -1, and the key to this
            // entry would be lost.
            Active.erase(d->Transfer);
            if (r.ok)
                arrived(d, std::move(r.body));
            else
                failed(d, std::string(r.refused ? "securityError" : "ioError") + " : " + r.error);
        });
        Active[d->Transfer] = d;
    } catch (const std::exception& e) {
        std::string message = std::string("Error : ") + e.what();
        // A request that cannot even be started goes through failed() like any other, so its slot
        // is freed and its group can still finish.
        later([d, message](ResLoader& self) { self.failed(d, message); });
    }
}

// Keeps an exception from a notification away from the bookkeeping; otherwise finishOne would be
// skipped and the group would never complete.
template <class F> void ResLoader::guarded(F&& notify) {
    try {
        notify();
    } catch (const std::exception& e) {
        Console::error("Exception in res notify: ", e);
    } catch (...) {
        Console::error("Exception in res notify: unknown exception");
    }
}

void ResLoader::ended(const std::shared_ptr<Download>& d) {
    // A download whose bytes arrived but did not decode comes here twice, from arrived and then
    // from failed. The -1 mark makes sure Running drops only once.
    if (d->Transfer < 0) return; // already ended
    d->Transfer = -1;
    --Running;
    startNext();
}

void ResLoader::arrived(const std::shared_ptr<Download>& d, std::vector<std::uint8_t> bytes) {
    try {
        // The slot is freed before decoding, so the next download can start while this one is
        // still being unpacked.
        ended(d);
        d->Group->BytesLoaded[d->Id] = double(bytes.size());
        auto succeed = [this, d](const Value& resource) {
            Console::info("Resource loaded: " + d->Id);
            const std::shared_ptr<ResGroup>& g = d->Group;
            // The resource is announced before finishOne, so the group's final notice comes after
            // it. The notifications are set by setNotifyGroup, so a resource that arrives before
            // then is not announced.
            if (g->ResLoadedNotify) guarded([&] { g->ResLoadedNotify(g->Name, d->Id, d->Kind, resource); });
            finishOne(d);
        };
        switch (d->Kind) {
        case TEXT:
            succeed(Value(std::string(bytes.begin(), bytes.end())));
            break;
        case DATA:
            succeed(Value(std::move(bytes)));
            break;
        case BITMAP: {
            std::weak_ptr<bool> alive = Alive;
            platform::codec::ImageDecoder::decodeAsync(
                std::move(bytes), [alive, this, d, succeed](platform::Result<platform::Bitmap> r) {
                    if (alive.expired()) return;
                    // This runs after arrived has returned, beyond the reach of its try block, so
                    // it needs its own.
                    try {
                        if (r)
                            succeed(Value::object(std::make_shared<platform::Bitmap>(std::move(*r)), "Bitmap"));
                        else
                            failed(d, "DecodeError : " + r.error());
                    } catch (const std::exception& e) {
                        Console::error("Exception caught: ", e);
                    }
                });
            break;
        }
        case LIBRARY: {
            auto pkg = ResPackage::fromBytes(bytes.data(), bytes.size());
            if (pkg)
                succeed(Value::object(*pkg, ResPackage::TYPE_NAME));
            else
                failed(d, "DecodeError : " + pkg.error());
            break;
        }
        case SOUND: {
            auto samples = native::VorbisCodec::decode(bytes.data(), bytes.size());
            if (samples)
                succeed(Value::object(platform::audio::Sound::fromSamples(std::move(*samples), d->Id), "Sound"));
            else
                failed(d, "DecodeError : " + samples.error());
            break;
        }
        default:
            // The kind is only looked at once the bytes are here, so an unknown kind is still
            // downloaded before it fails.
            failed(d, "ArgumentError : unknown resource kind " + std::to_string(d->Kind));
            break;
        }
    } catch (const std::exception& e) {
        Console::error("Exception caught: ", e);
    }
}

void ResLoader::failed(const std::shared_ptr<Download>& d, const std::string& message) {
    try {
        ended(d);
        const std::shared_ptr<ResGroup>& g = d->Group;
        // Counted before finishOne, which passes on whether the group had errors.
        ++g->NumErrors;
        Console::error("Error loading " + d->Id + " from " + d->Url + ": " + message);
        if (g->ErrorNotify) guarded([&] { g->ErrorNotify(g->Name, d->Id, message); });
        finishOne(d);
    } catch (const std::exception& e) {
        Console::error("Exception caught: ", e);
    }
}

void ResLoader::finishOne(const std::shared_ptr<Download>& d) {
    std::shared_ptr<ResGroup> g = d->Group;
    g->Awaiting.erase(d->Id);
    if (--g->NumLeft > 0) return;
    // a group still collecting downloads reports when it is closed
    if (g == Current) return;
    auto it = PendingGroups.find(g->Name);
    // A later group may have been closed under the same name and taken over the entry, so it is
    // removed only if it is this group's. That happens before the notice, so a callback can reuse
    // the name without losing its new entry.
    if (it != PendingGroups.end() && it->second == g) PendingGroups.erase(it);
    if (g->FullyLoadedNotify) guarded([&] { g->FullyLoadedNotify(g->Name, g->NumErrors > 0); });
}

void ResLoader::setNotifyGroup(const std::string& name, ResGroup::FullyLoaded fullyLoaded,
                               ResGroup::ResLoaded resLoaded, ResGroup::Error error) {
    if (Current->NumLeft == 0) {
        // nothing left to wait for: report at once; downloads that already ended leave
        // their failures in the flag, and the next group starts afresh
        bool failures = Current->NumErrors > 0;
        if (Current->NumAdded > 0) Current = std::make_shared<ResGroup>();
        if (fullyLoaded) guarded([&] { fullyLoaded(name, failures); });
        return;
    }
    Current->Name = name;
    Current->FullyLoadedNotify = std::move(fullyLoaded);
    Current->ResLoadedNotify = std::move(resLoaded);
    Current->ErrorNotify = std::move(error);
    // From here the group can be found by name, and finishOne will report it because it is no
    // longer Current.
    PendingGroups[name] = Current;
    Current = std::make_shared<ResGroup>();
}

// Adds up whole downloads only: a size is entered when the bytes arrive, so with one of 100 bytes
// done and another still running the sum is 100. A group that has finished, or was never closed
// under this name, gives 0.
double ResLoader::getBytesLoaded(const std::string& groupName) const {
    auto it = PendingGroups.find(groupName);
    if (it == PendingGroups.end()) return 0;
    double sum = 0;
    for (const auto& [id, n] : it->second->BytesLoaded) sum += n;
    return sum;
}

} // namespace zuvo
