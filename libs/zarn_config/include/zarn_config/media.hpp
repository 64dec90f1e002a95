// Where the player's own media live: the pictures folder with free picture names (photo mode and
// the screenshot key), the videos folder (films and clips) and the player's music (the jukebox and
// the soundtrack). Nothing here creates folders; every function is safe on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "zarn_base/io_error.hpp"
#include "zarn_config/audio.hpp"

namespace zarn_config {

// ZARN_PICTURES when set and not empty; else "Zarn Solvane" in XDG_PICTURES_DIR, HOME/Pictures or
// ".", with "profiles/<id>" below it while a profile is current. Unchecked.
std::filesystem::path pictures_dir();

// ZARN_VIDEOS when set and not empty; else "Zarn Solvane" in XDG_VIDEOS_DIR, HOME/Videos or ".".
// Unchecked, and shared by every profile.
std::filesystem::path videos_dir();

// The first "<base> NNN.png" (NNN from 001 up, more digits past 999) with no entry in `folder`.
// The base is cleaned of control characters and of < > : " / \ | ? * (each becomes "_") and trimmed;
// an empty one becomes "Zarn Solvane". Another writer may take the name before the caller creates
// it: writers that may run at the same time use `reserve_picture`.
std::filesystem::path next_picture(const std::filesystem::path& folder, std::string_view base);

// Like `next_picture`, but creates the file at once, empty and exclusively, moving on to the next
// number when the name exists, so two saves never pick the same name. The caller then writes the
// picture over it (with `write_atomic_bytes`). Fails with the system's error, for example when the
// folder does not exist.
std::expected<std::filesystem::path, zarn_base::IoError> reserve_picture(const std::filesystem::path& folder,
                                                                         std::string_view base);

// "music" in the settings folder, then the audio settings' music folder when there is one and it
// is another path.
std::vector<std::filesystem::path> music_folders(const Audio& audio);

// The music files (flac, mp3, ogg, aac, m4a, wav, in any letter case) in the music folders and
// their sub-folders down to four levels, sorted and without duplicates. Unreadable folders and
// entries are skipped.
std::vector<std::filesystem::path> music_files(const Audio& audio);

}  // namespace zarn_config
