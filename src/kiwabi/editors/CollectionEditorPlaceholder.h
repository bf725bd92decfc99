#pragma once
// Stands where the collection editor will be: the settings editor's cards and its plus card
// lead here, and the only way on is back. It says so on screen. On leaving it does what
// the editor does when it closes: a parent's collection left without items is deleted (a
// new one from the plus card always is), any other collection keeps its card, and the
// settings screen shows again.
#include <memory>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimButton;
}

namespace kiwabi {

class Collection;

class CollectionEditorPlaceholder : public glim::GlimObjectContainer {
public:
    static inline std::shared_ptr<CollectionEditorPlaceholder> Singleton;

    // Adds the screen for the collection to the game stage and takes the back key.
    static std::shared_ptr<CollectionEditorPlaceholder> open(const std::shared_ptr<Collection>& collection);

    // The back button and the back key.
    void close();

    std::shared_ptr<Collection> EditedCollection;
    std::shared_ptr<glim::GlimButton> BackButton;

    CollectionEditorPlaceholder();

private:
    void build();
    bool Closed = false;
};

} // namespace kiwabi
