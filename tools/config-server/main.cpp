// SPDX-License-Identifier: GPL-3.0-or-later
// Development configuration server: answers a GetConfig request with a Config message, on
// loopback only. See README.md beside this file.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ConfigService.h"

int main(int argc, char** argv) {
    configserver::Options opt;
    if (!configserver::parseOptions(std::vector<std::string>(argv + 1, argv + argc), opt)) {
        std::cerr << configserver::usage();
        return 2;
    }
    configserver::Service service(opt);
    httplib::Server server;
    service.install(server);

    int port = opt.port;
    if (port == 0) {
        port = server.bind_to_any_port(opt.host);
        if (port < 0) {
            std::cerr << "config-server: cannot bind " << opt.host << "\n";
            return 1;
        }
    } else if (!server.bind_to_port(opt.host, port)) {
        std::cerr << "config-server: cannot bind " << opt.host << ":" << port << "\n";
        return 1;
    }
    if (!opt.portFile.empty()) {
        // Written whole under a temporary name, so a reader never sees half a number.
        std::string tmp = opt.portFile + ".tmp";
        if (FILE* f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "%d\n", port);
            std::fclose(f);
            std::rename(tmp.c_str(), opt.portFile.c_str());
        }
    }
    std::cout << "config-server listening on http://" << opt.host << ":" << port << configserver::PATH << std::endl;
    bool ok = server.listen_after_bind();
    service.stop();
    return ok ? 0 : 1;
}
