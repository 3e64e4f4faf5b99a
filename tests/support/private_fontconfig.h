#pragma once
// A fontconfig file that lists only DejaVu (no hinting, greyscale antialiasing), for tests whose
// pictures or text widths must be the same on every machine. Point FONTCONFIG_FILE at it before
// anything in the process initialises fontconfig.

#include <filesystem>
#include <fstream>

/// Writes the file, its cache in cache.
inline void WritePrivateFontConfig(const std::filesystem::path& file, const std::filesystem::path& cache)
{
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        << "  <cachedir>" << cache.string() << "</cachedir>\n"
        << "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
        << "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
        << "  <match target=\"font\">\n"
        << "    <edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>\n"
        << "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintnone</const></edit>\n"
        << "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
        << "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
        << "  </match>\n</fontconfig>\n";
}
