// The version thread: once per run, asks for the published version and fetches a newer one.
#include "update/version_check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "core/diagnostics.h"
#include "update/folder_tree.h"
#include "update/semver.h"
#include "update/update_paths.h"
#include "core/background_threads.h"
#include "web/update_requests.h"

namespace quill {

void run_version_check(const std::string& address, UpdateCells& cells, const UpdateSetup& setup) {
    HttpRequest request = version_request(address);
    request.test_ca_file = setup.test_ca_file;
    WebResult<JsonDocument> doc = fetch_json(request);
    if (!doc) return;
    const std::optional<VersionAnswer> answer = read_version_answer(doc->root());
    if (!answer || !is_newer_version(answer->version)) return;
    if (same_version(answer->version, setup.updated_to)) {
        // Installing it again would relaunch into this same check: once per version.
        cells.notice.set(UpdateNotice{answer->version, answer->download_url, true});
        cells.error.set("the update to " + answer->version + " was installed but still calls itself " +
                        std::string(BUILT_IN_VERSION));
        return;
    }
    cells.notice.set(UpdateNotice{answer->version, answer->download_url});
    download_update_macos(answer->download_url, cells, setup);
}

void spawn_version_check(std::string_view api) {
    UpdateSetup setup;
    setup.exe = startup_executable_path();
    if (const char* updated_to = std::getenv(UPDATED_TO_VARIABLE)) setup.updated_to = updated_to;
    if (setup.exe) {
        if (const std::optional<std::filesystem::path> bundle = app_bundle_dir(*setup.exe)) {
            // Absent or stuck: ignored. The old bundle may hold any tree an archive could.
            (void)remove_tree(previous_bundle_path(*bundle));
        }
    }
    std::string address = version_check_address(api);
    // Leaving the program cuts its transfer short; unpacking ends by itself within the bound, or
    // the program leaves without clean-up.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    try {
        start_background_thread(
            "version-check",
            [address = std::move(address), setup = std::move(setup), cancelled] {
                const RequestCancelScope scope(*cancelled);
                run_version_check(address, update_cells(), setup);
            },
            [cancelled] { cancelled->store(true); }, AtExit::Stop);
    } catch (const std::system_error&) {
        diag_text("failed to spawn thread\n");
        std::exit(end_threads_before_exit(1));
    }
}

}  // namespace quill
