# Sourced by the checks of this folder, in bash and in zsh: korv_private_home DIR makes HOME,
# the XDG base directories and TMPDIR fresh directories inside DIR, the check's own temporary
# directory, for the check and every shell and tool it starts. So nothing lands in the home of
# whoever runs the suite (fish, for one, makes ~/.config/fish and ~/.local/share/fish when it
# starts; git and lintian read their settings there), and what a tool leaves in its temporary
# directory goes with the check's.
korv_private_home()
{
    HOME=$1/home
    XDG_CONFIG_HOME=$1/xdg/config
    XDG_DATA_HOME=$1/xdg/data
    XDG_CACHE_HOME=$1/xdg/cache
    XDG_STATE_HOME=$1/xdg/state
    XDG_RUNTIME_DIR=$1/xdg/runtime
    TMPDIR=$1/tmp
    export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR TMPDIR
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
        "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 0700 "$XDG_RUNTIME_DIR"
}
