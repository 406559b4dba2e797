// mkseeds OUTDIR FILE...: writes the image (fuzz/h5image) of each v7.3 file
// as OUTDIR/<its name>.img, seeds for the v7.3 harness.
#include <cstdio>
#include <fstream>
#include <string>

#include "h5image.h"
#include "hdf5_library.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkseeds OUTDIR FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string in = argv[i];
        const std::string base = in.substr(in.find_last_of('/') + 1);
        try {
            auto h5 = matfile::open_hdf5(in);
            const std::string image = h5image::image_of(*h5);
            std::ofstream(std::string(argv[1]) + "/" + base + ".img", std::ios::binary) << image;
        } catch (const matfile::Hdf5Error &e) {
            std::fprintf(stderr, "mkseeds: %s: %s\n", in.c_str(), e.message.c_str());
            status = 1;
        }
    }
    return status;
}
