#pragma once
// Text descriptions of the vector display tree (the overlay with the console, and any other
// vector containers), for the console's display commands.
#include <string>

namespace platform::vector {
class Node;
}

namespace zuvo {

class GraphicUtil {
public:
    // The class name, a space, the name in double quotes and the bounds in its own space:
    // ZuvoLog "log"(x=0, y=0, w=768, h=186)
    static std::string describe(const platform::vector::Node& node);
    // One line per node, depth first, one space of indentation per level below the root;
    // a group with children adds " N children:".
    static std::string debugDisplayList(const platform::vector::Node& root);
    // The path from the topmost node under the point (in the root's coordinates) up to and
    // including the root, one description per line; "" when nothing is under the point.
    static std::string probeDisplayList(const platform::vector::Node& root, double x, double y);
};

} // namespace zuvo
