package tavtest;

import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;

// Calls every native method of a class that takes the native object (a first
// parameter of type long) with a native object of 0, and arguments that would
// pass the methods' own argument checks where they can: arrays of some size,
// strings, fresh parameter objects and bitmaps. One "name=answer" text per
// method: the int answer in hexadecimal, or "void".
public final class NoObject {
    private NoObject() {}

    static Object argument(Class<?> t) throws Exception {
        if (t == long.class) return 0L;
        if (t == int.class) return 0;
        if (t == short.class) return (short) 0;
        if (t == boolean.class) return false;
        if (t == double.class) return 0.0;
        if (t == byte[].class) return new byte[64 * 48 * 3];
        if (t == int[].class) return new int[4];
        if (t == double[].class) return new double[9];
        if (t == String.class) return "/nonexistent/tavrel";
        if (t == String[].class) return new String[] {"/nonexistent/tavrel"};
        if (t == android.graphics.Bitmap.class) return new android.graphics.Bitmap(8, 8, 32, 1);
        try {
            Constructor<?> c = t.getDeclaredConstructor();
            c.setAccessible(true);
            return c.newInstance();
        } catch (NoSuchMethodException e) {
            return null;
        }
    }

    public static String[] callAll(Object target) throws Exception {
        List<String> out = new ArrayList<>();
        for (Method m : target.getClass().getDeclaredMethods()) {
            Class<?>[] types = m.getParameterTypes();
            if (!Modifier.isNative(m.getModifiers()) || types.length == 0 || types[0] != long.class) continue;
            Object[] args = new Object[types.length];
            for (int i = 0; i < types.length; ++i) args[i] = argument(types[i]);
            Object r = m.invoke(target, args);
            out.add(m.getName() + "=" + (r == null ? "void" : String.format("%08x", (Integer) r)));
        }
        return out.toArray(new String[0]);
    }
}
