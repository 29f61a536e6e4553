package velmora.demo.sealing;

import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.MessageDigest;
import java.util.Arrays;
import javax.crypto.Mac;
import javax.crypto.SecretKeyFactory;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.PBEKeySpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * How a password opens the sealed application, shared by the build step that seals it and
 * the loader that opens it, so the two can never drift apart.
 *
 * <p>Layout of a sealed application:
 *
 * <pre>
 *   "VMSEAL01"       8 bytes
 *   salt            16 bytes, random for every sealing
 *   password check  16 bytes, HMAC-SHA256(macKey, "password check"), cut to 16 bytes
 *   ciphertext      the application archive under AES/CBC/PKCS5Padding
 *   mac             32 bytes, HMAC-SHA256(macKey, everything before it)
 * </pre>
 *
 * <p>PBKDF2WithHmacSHA256 over the password and the salt, 10000 iterations, gives 64 bytes:
 * the 128-bit AES key, the 128-bit CBC IV and the 256-bit MAC key, in this order. CBC by
 * itself cannot tell a wrong key (the padding still looks valid about once in 256 tries)
 * nor notice altered bytes, hence the MAC over the whole blob, checked before anything is
 * decrypted. The password check only lets a wrong password be told apart from damage; it
 * reveals nothing that the MAC would not.
 *
 * <p>The iteration count is low on purpose: the password is 50 random characters (about
 * 300 bits), so stretching adds nothing, while every start of the service pays for it.
 */
public final class SealingKeys {
    public static final String TRANSFORMATION = "AES/CBC/PKCS5Padding";
    public static final int KEY_BITS = 128;
    public static final int IV_BITS = 128;

    public static final byte[] MAGIC = "VMSEAL01".getBytes(StandardCharsets.US_ASCII);
    public static final int SALT_LENGTH = 16;
    public static final int CHECK_LENGTH = 16;
    public static final int MAC_LENGTH = 32;
    public static final int HEADER_LENGTH = MAGIC.length + SALT_LENGTH + CHECK_LENGTH;

    private static final int ITERATIONS = 10000;
    private static final int MAC_KEY_LENGTH = 32;
    private static final byte[] CHECK_LABEL = "password check".getBytes(StandardCharsets.US_ASCII);

    private final SecretKeySpec cipherKey;
    private final IvParameterSpec iv;
    private final SecretKeySpec macKey;

    private SealingKeys(byte[] derived) {
        int keyLength = KEY_BITS / 8;
        int ivLength = IV_BITS / 8;
        cipherKey = new SecretKeySpec(derived, 0, keyLength, "AES");
        iv = new IvParameterSpec(derived, keyLength, ivLength);
        macKey = new SecretKeySpec(derived, keyLength + ivLength, MAC_KEY_LENGTH, "HmacSHA256");
    }

    public static SealingKeys derive(char[] password, byte[] salt) throws GeneralSecurityException {
        int bits = KEY_BITS + IV_BITS + MAC_KEY_LENGTH * 8;
        PBEKeySpec spec = new PBEKeySpec(password, salt, ITERATIONS, bits);
        try {
            byte[] derived = SecretKeyFactory.getInstance("PBKDF2WithHmacSHA256")
                                 .generateSecret(spec)
                                 .getEncoded();
            SealingKeys keys = new SealingKeys(derived);
            Arrays.fill(derived, (byte) 0);
            return keys;
        } finally {
            spec.clearPassword();
        }
    }

    public SecretKeySpec cipherKey() { return cipherKey; }

    public IvParameterSpec iv() { return iv; }

    public byte[] passwordCheck() throws GeneralSecurityException {
        return Arrays.copyOf(mac(CHECK_LABEL, 0, CHECK_LABEL.length), CHECK_LENGTH);
    }

    public byte[] mac(byte[] data, int offset, int length) throws GeneralSecurityException {
        Mac mac = Mac.getInstance("HmacSHA256");
        mac.init(macKey);
        mac.update(data, offset, length);
        return mac.doFinal();
    }

    /** A comparison whose time does not tell where the first difference lies. */
    public static boolean sameBytes(byte[] a, byte[] b) { return MessageDigest.isEqual(a, b); }
}
