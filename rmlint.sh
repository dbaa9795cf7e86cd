#!/bin/sh

PROGRESS_CURR=0
PROGRESS_TOTAL=0                           

# This file was autowritten by rmlint
# rmlint was executed from: /work/main/
# Your command line was: /usr/bin/rmlint -T df -o fdupes:stdout --no-progress /tmp/lf-bench/duplicates-tree/files/set0

RMLINT_BINARY="/usr/bin/rmlint"

# Only use sudo if we're not root yet:
# (See: https://github.com/sahib/rmlint/issues/27://github.com/sahib/rmlint/issues/271)
SUDO_COMMAND="sudo"
if [ "$(id -u)" -eq "0" ]
then
  SUDO_COMMAND=""
fi

USER='root'
GROUP='root'

STAMPFILE=$(mktemp 'rmlint.XXXXXXXX.stamp')

# Set to true on -n
DO_DRY_RUN=

# Set to true on -p
DO_PARANOID_CHECK=

# Set to true on -r
DO_CLONE_READONLY=

# Set to true on -q
DO_SHOW_PROGRESS=true

# Set to true on -c
DO_DELETE_EMPTY_DIRS=

# Set to true on -k
DO_KEEP_DIR_TIMESTAMPS=

##################################
# GENERAL LINT HANDLER FUNCTIONS #
##################################

COL_RED='[0;31m'
COL_BLUE='[1;34m'
COL_GREEN='[0;32m'
COL_YELLOW='[0;33m'
COL_RESET='[0m'

print_progress_prefix() {
    if [ -n "$DO_SHOW_PROGRESS" ]; then
        PROGRESS_PERC=0
        if [ $((PROGRESS_TOTAL)) -gt 0 ]; then
            PROGRESS_PERC=$((PROGRESS_CURR * 100 / PROGRESS_TOTAL))
        fi
        printf '%s[%3d%%]%s ' "${COL_BLUE}" "$PROGRESS_PERC" "${COL_RESET}"
        if [ $# -eq "1" ]; then
            PROGRESS_CURR=$((PROGRESS_CURR+$1))
        else
            PROGRESS_CURR=$((PROGRESS_CURR+1))
        fi
    fi
}

handle_emptyfile() {
    print_progress_prefix
    echo "${COL_GREEN}Deleting empty file:${COL_RESET} $1"
    if [ -z "$DO_DRY_RUN" ]; then
        rm -f "$1"
    fi
}

handle_emptydir() {
    print_progress_prefix
    echo "${COL_GREEN}Deleting empty directory: ${COL_RESET}$1"
    if [ -z "$DO_DRY_RUN" ]; then
        rmdir "$1"
    fi
}

handle_bad_symlink() {
    print_progress_prefix
    echo "${COL_GREEN} Deleting symlink pointing nowhere: ${COL_RESET}$1"
    if [ -z "$DO_DRY_RUN" ]; then
        rm -f "$1"
    fi
}

handle_unstripped_binary() {
    print_progress_prefix
    echo "${COL_GREEN} Stripping debug symbols of: ${COL_RESET}$1"
    if [ -z "$DO_DRY_RUN" ]; then
        strip -s "$1"
    fi
}

handle_bad_user_id() {
    print_progress_prefix
    echo "${COL_GREEN}chown ${USER}${COL_RESET} $1"
    if [ -z "$DO_DRY_RUN" ]; then
        chown "$USER" "$1"
    fi
}

handle_bad_group_id() {
    print_progress_prefix
    echo "${COL_GREEN}chgrp ${GROUP}${COL_RESET} $1"
    if [ -z "$DO_DRY_RUN" ]; then
        chgrp "$GROUP" "$1"
    fi
}

handle_bad_user_and_group_id() {
    print_progress_prefix
    echo "${COL_GREEN}chown ${USER}:${GROUP}${COL_RESET} $1"
    if [ -z "$DO_DRY_RUN" ]; then
        chown "$USER:$GROUP" "$1"
    fi
}

###############################
# DUPLICATE HANDLER FUNCTIONS #
###############################

check_for_equality() {
    if [ -f "$1" ]; then
        # Use the more lightweight builtin `cmp` for regular files:
        cmp -s "$1" "$2"
        echo $?
    else
        # Fallback to `rmlint --equal` for directories:
        "$RMLINT_BINARY" -p --equal  --no-followlinks "$1" "$2"
        echo $?
    fi
}

original_check() {
    if [ ! -e "$2" ]; then
        echo "${COL_RED}^^^^^^ Error: original has disappeared - cancelling.....${COL_RESET}"
        return 1
    fi

    if [ ! -e "$1" ]; then
        echo "${COL_RED}^^^^^^ Error: duplicate has disappeared - cancelling.....${COL_RESET}"
        return 1
    fi

    # Check they are not the exact same file (hardlinks allowed):
    if [ "$1" = "$2" ]; then
        echo "${COL_RED}^^^^^^ Error: original and duplicate point to the *same* path - cancelling.....${COL_RESET}"
        return 1
    fi

    # Do double-check if requested:
    if [ -z "$DO_PARANOID_CHECK" ]; then
        return 0
    else
        if [ "$(check_for_equality "$1" "$2")" -ne "0" ]; then
            echo "${COL_RED}^^^^^^ Error: files no longer identical - cancelling.....${COL_RESET}"
			return 1
        fi
    fi
}

cp_symlink() {
    print_progress_prefix
    echo "${COL_YELLOW}Symlinking to original: ${COL_RESET}$1"
    if original_check "$1" "$2"; then
        if [ -z "$DO_DRY_RUN" ]; then
            # replace duplicate with symlink
            rm -rf "$1"
            ln -s "$2" "$1"
            # make the symlink's mtime the same as the original
            touch -mr "$2" -h "$1"
        fi
    fi
}

cp_hardlink() {
    if [ -d "$1" ]; then
        # for duplicate dir's, can't hardlink so use symlink
        cp_symlink "$@"
        return $?
    fi
    print_progress_prefix
    echo "${COL_YELLOW}Hardlinking to original: ${COL_RESET}$1"
    if original_check "$1" "$2"; then
        if [ -z "$DO_DRY_RUN" ]; then
            # replace duplicate with hardlink
            rm -rf "$1"
            ln "$2" "$1"
        fi
    fi
}

cp_reflink() {
    if [ -d "$1" ]; then
        # for duplicate dir's, can't clone so use symlink
        cp_symlink "$@"
        return $?
    fi
    print_progress_prefix
    # reflink $1 to $2's data, preserving $1's  mtime
    echo "${COL_YELLOW}Reflinking to original: ${COL_RESET}$1"
    if original_check "$1" "$2"; then
        if [ -z "$DO_DRY_RUN" ]; then
            touch -mr "$1" "$0"
            if [ -d "$1" ]; then
                rm -rf "$1"
            fi
            cp --archive --reflink=always "$2" "$1"
            touch -mr "$0" "$1"
        fi
    fi
}

clone() {
    print_progress_prefix
    # clone $1 from $2's data
    # note: no original_check() call because rmlint --dedupe takes care of this
    echo "${COL_YELLOW}Cloning to: ${COL_RESET}$1"
    if [ -z "$DO_DRY_RUN" ]; then
        if [ -n "$DO_CLONE_READONLY" ]; then
            $SUDO_COMMAND $RMLINT_BINARY --dedupe  --dedupe-readonly "$2" "$1"
        else
            $RMLINT_BINARY --dedupe  "$2" "$1"
        fi
    fi
}

skip_hardlink() {
    print_progress_prefix
    echo "${COL_BLUE}Leaving as-is (already hardlinked to original): ${COL_RESET}$1"
}

skip_reflink() {
    print_progress_prefix
    echo "${COL_BLUE}Leaving as-is (already reflinked to original): ${COL_RESET}$1"
}

user_command() {
    print_progress_prefix

    echo "${COL_YELLOW}Executing user command: ${COL_RESET}$1"
    if [ -z "$DO_DRY_RUN" ]; then
        # You can define this function to do what you want:
        echo 'no user command defined.'
    fi
}

remove_cmd() {
    print_progress_prefix
    echo "${COL_YELLOW}Deleting: ${COL_RESET}$1"
    if original_check "$1" "$2"; then
        if [ -z "$DO_DRY_RUN" ]; then
            if [ ! -z "$DO_KEEP_DIR_TIMESTAMPS" ]; then
                touch -r "$(dirname $1)" "$STAMPFILE"
            fi

            rm -rf "$1"

            if [ ! -z "$DO_KEEP_DIR_TIMESTAMPS" ]; then
                # Swap back old directory timestamp:
                touch -r "$STAMPFILE" "$(dirname $1)"
                rm "$STAMPFILE"
            fi

            if [ ! -z "$DO_DELETE_EMPTY_DIRS" ]; then
                DIR=$(dirname "$1")
                while [ ! "$(ls -A "$DIR")" ]; do
                    print_progress_prefix 0
                    echo "${COL_GREEN}Deleting resulting empty dir: ${COL_RESET}$DIR"
                    rmdir "$DIR"
                    DIR=$(dirname "$DIR")
                done
            fi
        fi
    fi
}

original_cmd() {
    print_progress_prefix
    echo "${COL_GREEN}Keeping:  ${COL_RESET}$1"
}

##################
# OPTION PARSING #
##################

ask() {
    cat << EOF

This script will delete certain files rmlint found.
It is highly advisable to view the script first!

Rmlint was executed in the following way:

   $ /usr/bin/rmlint -T df -o fdupes:stdout --no-progress /tmp/lf-bench/duplicates-tree/files/set0

Execute this script with -d to disable this informational message.
Type any string to continue; CTRL-C, Enter or CTRL-D to abort immediately
EOF
    read -r eof_check
    if [ -z "$eof_check" ]
    then
        # Count Ctrl-D and Enter as aborted too.
        echo "${COL_RED}Aborted on behalf of the user.${COL_RESET}"
        exit 1;
    fi
}

usage() {
    cat << EOF
usage: $0 OPTIONS

OPTIONS:

  -h   Show this message.
  -d   Do not ask before running.
  -x   Keep rmlint.sh; do not autodelete it.
  -p   Recheck that files are still identical before removing duplicates.
  -r   Allow deduplication of files on read-only btrfs snapshots. (requires sudo)
  -n   Do not perform any modifications, just print what would be done. (implies -d and -x)
  -c   Clean up empty directories while deleting duplicates.
  -q   Do not show progress.
  -k   Keep the timestamp of directories when removing duplicates.
EOF
}

DO_REMOVE=
DO_ASK=

while getopts "dhxnrpqck" OPTION
do
  case $OPTION in
     h)
       usage
       exit 0
       ;;
     d)
       DO_ASK=false
       ;;
     x)
       DO_REMOVE=false
       ;;
     n)
       DO_DRY_RUN=true
       DO_REMOVE=false
       DO_ASK=false
       ;;
     r)
       DO_CLONE_READONLY=true
       ;;
     p)
       DO_PARANOID_CHECK=true
       ;;
     c)
       DO_DELETE_EMPTY_DIRS=true
       ;;
     q)
       DO_SHOW_PROGRESS=
       ;;
     k)
       DO_KEEP_DIR_TIMESTAMPS=true
       ;;
     *)
       usage
       exit 1
  esac
done

if [ -z $DO_REMOVE ]
then
    echo "#${COL_YELLOW} ///${COL_RESET}This script will be deleted after it runs${COL_YELLOW}///${COL_RESET}"
fi

if [ -z $DO_ASK ]
then
  usage
  ask
fi

if [ ! -z $DO_DRY_RUN  ]
then
    echo "#${COL_YELLOW} ////////////////////////////////////////////////////////////${COL_RESET}"
    echo "#${COL_YELLOW} /// ${COL_RESET} This is only a dry run; nothing will be modified! ${COL_YELLOW}///${COL_RESET}"
    echo "#${COL_YELLOW} ////////////////////////////////////////////////////////////${COL_RESET}"
fi

######### START OF AUTOGENERATED OUTPUT #########

original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip5.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip5 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip5.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip7.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip7 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip7.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip1.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip1 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip1.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip0.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip0 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip0.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip8.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip8 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip8.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip9.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip9 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip9.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip10.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip10 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip10.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip13.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip13 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip13.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip3.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip3 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip3.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip14.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip14 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip14.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip15.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip15 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip15.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip18.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip18 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip18.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip12.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip12 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip12.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip21.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip21 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip21.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip23.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip23 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip23.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip22.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip22 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip22.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip26.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip26 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip26.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip34.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip34 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip34.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip27.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip27 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip27.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip37.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip37 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip37.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip38.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip38 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip38.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip4.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip4 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip4.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip2.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip2 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip2.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip11.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip11 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip11.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip6.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip6 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip6.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip17.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip17 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip17.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip16.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip16 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip16.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip20.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip20 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip20.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip19.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip19 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip19.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip25.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip25 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip25.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip32.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip32 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip32.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip24.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip24 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip24.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip33.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip33 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip33.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip28.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip28 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip28.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip36.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip36 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip36.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip35.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip35 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip35.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip29.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip29 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip29.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip45 copy.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip45.mov' '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip45 copy.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip46.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip46 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip46.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip31.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip31 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip31.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip47.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip47 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip47.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip30.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip30 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip30.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip48 copy.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip48.mov' '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip48 copy.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip39.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip39 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip39.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip40.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip40 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip40.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip41.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip41 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip41.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip49.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip49 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip49.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip42.mov' # original
remove_cmd '/tmp/lf-bench/duplicates-tree/files/set0/copies/clip42 copy.mov' '/tmp/lf-bench/duplicates-tree/files/set0/clip42.mov' # duplicate
original_cmd '/tmp/lf-bench/duplicates-tree/files/set0/clip43.mov' # original
remove_cmd '/tmp/lf-benc