package velmora.demo.loader;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import velmora.demo.sealing.SealingKeys;

/**
 * The four lines that the starter writes to standard input: transformation, key size, IV
 * size and password, each ended by CR LF, then end of input. Anything else means the
 * starter and this loader disagree, so it is refused rather than guessed at.
 */
final class KeyMaterial {
    private static final int LINES = 4;
    private static final int PASSWORD_LENGTH = 50;
    // Far more than four lines can need; a longer input is not key material.
    private static final int MAX_INPUT = 1024;

    private final char[] password;

    private KeyMaterial(char[] password) { this.password = password; }

    static KeyMaterial read(InputStream in) throws LoaderFailure {
        byte[] input;
        try {
            input = in.readNBytes(MAX_INPUT + 1);
        } catch (IOException e) {
            throw rejected("cannot read standard input: " + e.getMessage());
        }
        if (input.length > MAX_INPUT) {
            throw rejected("more than " + MAX_INPUT + " bytes of input");
        }
        try {
            return parse(splitLines(input));
        } finally {
            Arrays.fill(input, (byte) 0);
        }
    }

    char[] password() { return password; }

    void forget() { Arrays.fill(password, '\0'); }

    private static List<byte[]> splitLines(byte[] input) throws LoaderFailure {
        List<byte[]> lines = new ArrayList<>();
        int start = 0;
        for (int i = 0; i + 1 < input.length && lines.size() < LINES; i++) {
            if (input[i] == '\r' && input[i + 1] == '\n') {
                lines.add(Arrays.copyOfRange(input, start, i));
                start = i + 2;
                i++;
            }
        }
        if (lines.size() < LINES) {
            throw rejected("expected " + LINES + " lines ended by CR LF, found " + lines.size());
        }
        if (start != input.length) {
            throw rejected("unexpected input after the fourth line");
        }
        return lines;
    }

    private static KeyMaterial parse(List<byte[]> lines) throws LoaderFailure {
        expect("transformation", text(lines.get(0)), SealingKeys.TRANSFORMATION);
        expect("key size", text(lines.get(1)), Integer.toString(SealingKeys.KEY_BITS));
        expect("iv size", text(lines.get(2)), Integer.toString(SealingKeys.IV_BITS));
        byte[] password = lines.get(3);
        try {
            if (password.length != PASSWORD_LENGTH || !isPasswordText(password)) {
                throw rejected("the password is not " + PASSWORD_LENGTH
                    + " characters of letters, digits, '+', '=' and '_'");
            }
            return new KeyMaterial(new String(password, StandardCharsets.US_ASCII).toCharArray());
        } finally {
            Arrays.fill(password, (byte) 0);
        }
    }

    private static void expect(String what, String actual, String supported) throws LoaderFailure {
        if (!actual.equals(supported)) {
            throw rejected(
                "unsupported " + what + " \"" + actual + "\" (expected \"" + supported + "\")");
        }
    }

    private static boolean isPasswordText(byte[] password) {
        for (byte b : password) {
            boolean ok = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
                || b == '+' || b == '=' || b == '_';
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    private static String text(byte[] line) { return new String(line, StandardCharsets.UTF_8); }

    private static LoaderFailure rejected(String reason) {
        return new LoaderFailure(
            LoaderFailure.KEY_MATERIAL_REJECTED, "key material rejected: " + reason);
    }
}
