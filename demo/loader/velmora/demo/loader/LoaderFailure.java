package velmora.demo.loader;

/** Why the loader cannot run the application, and the exit status that tells the starter. */
final class LoaderFailure extends Exception {
    private static final long serialVersionUID = 1L;

    static final int KEY_MATERIAL_REJECTED = 3;
    static final int WRONG_PASSWORD = 4;
    static final int APPLICATION_DAMAGED = 5;
    static final int APPLICATION_FAILED = 6;

    private final int status;

    LoaderFailure(int status, String message) {
        super(message);
        this.status = status;
    }

    LoaderFailure(int status, String message, Throwable cause) {
        super(message, cause);
        this.status = status;
    }

    int status() { return status; }
}
