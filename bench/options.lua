-- wrk sends GET by default; the preflight needs OPTIONS.
wrk.method = "OPTIONS"
