# Sourced by scripts/test after the primary started: a streaming-replication standby of it on
# loopback, offering the same encrypted links (the reporting-server tests read from it). Exports
# VARELO_TEST_PG_STANDBY_PORT; when the standby cannot be made those tests skip, with a warning.
varelo_start_standby() {
    STANDBYDATA=$(mktemp -d /tmp/varelo-pgstandby.XXXXXX)
    STANDBYPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
    [ "$(id -u)" = 0 ] && chown postgres "$STANDBYDATA"
    standby_cleanup() {
        as_pg "'$PGBIN/pg_ctl' -D '$STANDBYDATA' -m immediate stop" >/dev/null 2>&1 || true
        rm -rf "$STANDBYDATA"
    }
    trap 'standby_cleanup; cleanup' EXIT
    # initdb -A trust lets local replication connections in; -R writes the standby's settings
    local copied
    # (its note on the primary's socket file in the data folder is no failure)
    if copied=$(as_pg "'$PGBIN/pg_basebackup' -h 127.0.0.1 -p $PGPORT -U postgres -D '$STANDBYDATA' -R -X stream" 2>&1) \
        && as_pg "'$PGBIN/pg_ctl' -D '$STANDBYDATA' -w -l '$STANDBYDATA/standby.log' -o \"-p $STANDBYPORT -h 127.0.0.1 -k '$STANDBYDATA' -c fsync=off -c full_page_writes=off -c max_connections=200 ${PGSSLOPTS:-}\" start" >/dev/null; then
        export VARELO_TEST_PG_STANDBY_PORT=$STANDBYPORT
        echo "Reporting standby: 127.0.0.1:$STANDBYPORT"
    else
        echo "$copied" >&2
        echo "warning: no reporting standby; its tests skip" >&2
    fi
}
