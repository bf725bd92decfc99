// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Downloads files of five kinds in named groups: loads requested since the last
// setNotifyGroup form the current group, which setNotifyGroup closes under a name with its
// notifications. An optional limit holds downloads beyond it in a first-in, first-out queue.
// Sources are BaseURL + source: http(s) through the platform's HTTP client, file:// read from
// disk; with cache busting (and not running on localhost) a random query is added.
// Every notification comes on the event thread, never from inside the call that asked.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/http/Http.h"
#include "zuvo/Value.h"
#include "zuvo/res/ResGroup.h"

namespace zuvo {

class ResLoader : public std::enable_shared_from_this<ResLoader> {
public:
    static constexpr int TEXT = 1;    // a text
    static constexpr int DATA = 2;    // bytes
    static constexpr int BITMAP = 3;  // a decoded picture: an object Value "Bitmap"
    static constexpr int LIBRARY = 4; // a resource library package: an object Value "ResPackage"
    static constexpr int SOUND = 5;   // a sound (Ogg Vorbis): an object Value "Sound"

    explicit ResLoader(std::string baseURL = "", bool cacheBusting = false,
                       platform::Http& client = platform::Http::shared());
    ~ResLoader();
    ResLoader(const ResLoader&) = delete;
    ResLoader& operator=(const ResLoader&) = delete;

    // id defaults to the source.
    void loadText(const std::string& source, const std::string& id = {}) { loadResource(TEXT, source, id); }
    void loadData(const std::string& source, const std::string& id = {}) { loadResource(DATA, source, id); }
    void loadBitmap(const std::string& source, const std::string& id = {}) { loadResource(BITMAP, source, id); }
    void loadSound(const std::string& source, const std::string& id = {}) { loadResource(SOUND, source, id); }
    void loadLibrary(const std::string& source, const std::string& id = {}) { loadResource(LIBRARY, source, id); }
    void loadResource(int kind, const std::string& source, const std::string& id = {});

    void setNotifyGroup(const std::string& name, ResGroup::FullyLoaded fullyLoaded = nullptr,
                        ResGroup::ResLoaded resLoaded = nullptr, ResGroup::Error error = nullptr);
    // Bytes received so far by the group's downloads (counted as each one arrives); 0 for a
    // group that is not pending.
    double getBytesLoaded(const std::string& groupName) const;

    // 0: no limit. Raising it starts queued downloads at once.
    void setMaxConcurrentDownloads(int n);
    int MaxConcurrentDownloads = 0;
    std::string BaseURL;
    bool CacheBusting = false;
    std::map<std::string, std::shared_ptr<ResGroup>> PendingGroups;

    int running() const { return Running; }
    std::size_t queued() const { return Queue.size(); }
    // The URL a source is fetched from.
    std::string urlFor(const std::string& source) const;

private:
    struct Download {
        int Kind = TEXT;
        std::string Id, Url;
        std::shared_ptr<ResGroup> Group;
        int Transfer = 0;
    };
    void startNext();
    void start(const std::shared_ptr<Download>& d);
    void arrived(const std::shared_ptr<Download>& d, std::vector<std::uint8_t> bytes);
    void failed(const std::shared_ptr<Download>& d, const std::string& message);
    void ended(const std::shared_ptr<Download>& d);
    void finishOne(const std::shared_ptr<Download>& d);
    template <class F> void guarded(F&& notify);

    platform::Http& Client;
    std::shared_ptr<ResGroup> Current;
    std::deque<std::shared_ptr<Download>> Queue;
    std::map<int, std::shared_ptr<Download>> Active; // by transfer, for cancelling
    int Running = 0;
    // Completions posted to the loop hold this weakly, so a loader may go away first.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

} // namespace zuvo
